<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>KelConfigurationWidget</name>
    <message>
        <source>Export to:</source>
        <translation>Exportieren nach:</translation>
    </message>
    <message>
        <source>Export to:</source>
        <comment>Followed by folder name</comment>
        <translation>Exportieren nach:</translation>
    </message>
    <message>
        <source>Import from:</source>
        <comment>Followed by folder name</comment>
        <translation>Importieren aus:</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>Durchsuchen</translation>
    </message>
    <message>
        <source>The selected folder does not contain valid Corvane data.</source>
        <translation>Der gewählte Ordner enthält keine gültigen Corvane-Daten.</translation>
    </message>
    <message>
        <source>The selected folder contains Data from an outdated Version of Corvane. Please try to read them with a older Version of Corvane.</source>
        <translation>Der gewählte Ordner enthält Daten einer veralteten Corvane-Version. Bitte lesen Sie sie mit einer älteren Corvane-Version ein.</translation>
    </message>
    <message>
        <source>The selected folder is not empty!</source>
        <translation>Der gewählte Ordner ist nicht leer!</translation>
    </message>
    <message>
        <source>Corvane Import File</source>
        <translation>Corvane-Importdatei</translation>
    </message>
</context>
<context>
    <name>KelPlugin</name>
    <message>
        <source>Corvane Data</source>
        <translation>Corvane-Daten</translation>
    </message>
</context>
<context>
    <name>KelExportManifest</name>
    <message>
        <source>Measurement Task</source>
        <translation>Messauftrag</translation>
    </message>
    <message>
        <source>Cable number</source>
        <translation>Kabelnummer</translation>
    </message>
    <message>
        <source>Station A: City</source>
        <translation>Station A: Ort</translation>
    </message>
    <message>
        <source>Station A: Location</source>
        <translation>Station A: Standort</translation>
    </message>
    <message>
        <source>Station B: City</source>
        <translation>Station B: Ort</translation>
    </message>
    <message>
        <source>Station B: Location</source>
        <translation>Station B: Standort</translation>
    </message>
    <message>
        <source>Measurement location</source>
        <translation>Messort</translation>
    </message>
    <message>
        <source>Timestamp</source>
        <translation>Zeitstempel</translation>
    </message>
</context>
<context>
    <name>KelExporter</name>
    <message>
        <source>The export folder does not exist: %1</source>
        <translation>Der Exportordner existiert nicht: %1</translation>
    </message>
    <message>
        <source>There is nothing to export.</source>
        <translation>Es gibt nichts zu exportieren.</translation>
    </message>
    <message>
        <source>Could not write %1</source>
        <translation>%1 konnte nicht geschrieben werden</translation>
    </message>
    <message>
        <source>Could not flush the export to disk: %1</source>
        <translation>Der Export konnte nicht auf den Datenträger geschrieben werden: %1</translation>
    </message>
    <message>
        <source>%1 ended with exit code %2</source>
        <translation>%1 endete mit dem Rückgabewert %2</translation>
    </message>
    <message numerus="yes">
        <source>%n file(s) could not be copied: %1</source>
        <translation>
            <numerusform>%n Datei konnte nicht kopiert werden: %1</numerusform>
            <numerusform>%n Dateien konnten nicht kopiert werden: %1</numerusform>
        </translation>
    </message>
    <message>
        <source>Task folder not exported: %1</source>
        <translation>Auftragsordner nicht exportiert: %1</translation>
    </message>
</context>
</TS>
