<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>SegmentDescriptions</name>
    <message>
        <source>Slip-on</source>
        <comment>Joint</comment>
        <translation>Aufschiebe-Endverschluss</translation>
    </message>
</context>
<context>
    <name>SegmentInsulation</name>
    <message>
        <source>PE Cable</source>
        <comment>Insulation</comment>
        <translation>PE-Kabel</translation>
    </message>
</context>
<context>
    <name></name>
    <message>
        <source>Mixed</source>
        <translation>Gemischt</translation>
    </message>
</context>
<context>
    <name>OmnibaseTranslation</name>
    <message>
        <source>Unknown</source>
        <translation>Unbekannt</translation>
    </message>
</context>
</TS>
