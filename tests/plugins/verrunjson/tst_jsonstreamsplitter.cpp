// The stream splitter against a recorded stream of van documents, cut the way TCP may cut it.

#include "jsonstreamsplitter.h"

#include "../../core/coretestsupport.h"

#include <QFile>
#include <QRandomGenerator>
#include <QtTest>

// Feeds JsonStreamSplitter the same bytes in different portions and compares the documents it
// returns, so the expected result depends on the byte stream alone and not on how it was cut. Each
// slot uses a fresh splitter, because the splitter carries an unfinished document from one feed()
// to the next.
class TestJsonStreamSplitter : public QObject
{
    Q_OBJECT

private:
    // The fixture holds one document per line; the van sends them back to back.
    static QList<QByteArray> recordedDocuments()
    {
        // CORVANE_TEST_SOURCE_DIR has to be a string literal set by the build, as it is joined to
        // the file name at compile time.
        QFile file(QStringLiteral(CORVANE_TEST_SOURCE_DIR "/vanstream.jsonl"));
        // An unreadable fixture gives an empty list. The size check in
        // everyCutGivesTheSameDocuments turns that into a failure.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> documents;
        for (const QByteArray& line : file.readAll().split('\n')) {
            // A newline at the end of the file leaves an empty last item after split(), which is
            // not a document.
            if (!line.isEmpty())
                documents.append(line);
        }
        return documents;
    }

    // Takes the splitter by reference, since its state between pieces is what the callers test.
    // The documents come back in the order they were completed.
    static QList<QByteArray> feedAll(JsonStreamSplitter& splitter, const QList<QByteArray>& pieces)
    {
        QList<QByteArray> documents;
        for (const QByteArray& piece : pieces)
            documents += splitter.feed(piece);
        return documents;
    }

private slots:
    void everyCutGivesTheSameDocuments()
    {
        const QList<QByteArray> expected = recordedDocuments();
        QVERIFY(expected.size() >= 30);
        const QByteArray stream = expected.join();
        // Both ends are included: cut 0 makes the first piece empty and cut == size the second, so
        // an empty feed() is covered too.
        for (int cut = 0; cut <= stream.size(); ++cut) {
            JsonStreamSplitter splitter;
            const QList<QByteArray> documents =
                feedAll(splitter, {stream.left(cut), stream.mid(cut)});
            // Compared by hand instead of with QCOMPARE so that the failure names the cut
            // position.
            if (documents != expected)
                QFAIL(qPrintable(QStringLiteral("cut at byte %1 gave %2 documents")
                                     .arg(cut)
                                     .arg(documents.size())));
            // The stream ends on a document boundary, so nothing may be left waiting once the
            // second piece is in.
            QVERIFY(!splitter.hasPartialDocument());
        }
    }

    void randomPiecesGiveTheSameDocuments()
    {
        const QList<QByteArray> expected = recordedDocuments();
        const QByteArray stream = expected.join();
        for (quint32 seed = 1; seed <= 200; ++seed) {
            // A fixed seed repeats the same cuts on each run, so a failing seed can be replayed.
            QRandomGenerator random(seed);
            QList<QByteArray> pieces;
            for (int at = 0; at < stream.size();) {
                // The upper bound of bounded() is exclusive, so pieces are 1 to 64 bytes long.
                // mid() shortens the last one at the end of the stream.
                const int length = int(random.bounded(1u, 65u));
                pieces.append(stream.mid(at, length));
                at += length;
            }
            JsonStreamSplitter splitter;
            QCOMPARE(feedAll(splitter, pieces), expected);
        }
    }

    void stringsDoNotMoveBoundaries_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::newRow("braces in a string") << QByteArray("{\"Message\":\"a } b { c\"}");
        QTest::newRow("brackets in a string") << QByteArray("[\"]\",{\"x\":\"[[[\"}]");
        // Without the C++ escapes this reads {"Message":"say \"}\" now"}: the brace sits between
        // two escaped quotes and is still inside the string.
        QTest::newRow("escaped quote before a brace") << QByteArray("{\"Message\":\"say \\\"}\\\" now\"}");
        // The text is "path\\" in JSON: the second backslash is itself escaped, so the quote
        // behind it ends the string. Taking that quote as escaped would swap inside and outside
        // for the rest of the document.
        QTest::newRow("escaped backslash ends the string")
            << QByteArray("{\"Message\":\"path\\\\\",\"Next\":{\"a\":\"}\"}}");
        // The escapes stand for } and ], but the splitter has to return them as the six-character
        // sequences they arrived as.
        QTest::newRow("unicode escape") << QByteArray("{\"Message\":\"\\u007d\\u005d\"}");
    }

    void stringsDoNotMoveBoundaries()
    {
        QFETCH(QByteArray, document);
        // The follower makes a wrong boundary visible: a document ended too early or too late
        // would also damage the one behind it.
        const QByteArray follower("{\"DeviceState\":{\"State\":\"ModeActive\"}}");
        JsonStreamSplitter splitter;
        // One byte at a time, so every escape state crosses a piece boundary.
        QList<QByteArray> pieces;
        for (char c : document + follower)
            pieces.append(QByteArray(1, c));
        QCOMPARE(feedAll(splitter, pieces), (QList<QByteArray>{document, follower}));
    }

    void severalDocumentsInOnePieceAndBlanksBetween()
    {
        JsonStreamSplitter splitter;
        const QList<QByteArray> documents =
            splitter.feed(QByteArray("{\"a\":1}\r\n {\"b\":[2]}\t[{\"c\":3}]\n{\"d\""));
        QCOMPARE(documents, (QList<QByteArray>{"{\"a\":1}", "{\"b\":[2]}", "[{\"c\":3}]"}));
        QVERIFY(splitter.hasPartialDocument());
        // The rest of the fourth document arrives alone and is joined to the {"d" kept from the
        // first call.
        QCOMPARE(splitter.feed(":4}"), QList<QByteArray>{"{\"d\":4}"});
    }

    void strayBytesAreDroppedWithAWarning()
    {
        RecordingEngine* log = installRecordingEngine();
        JsonStreamSplitter splitter;
        // The stray closing brace must not upset the nesting depth, or the document in the next
        // piece would be missed.
        QList<QByteArray> documents = splitter.feed("{\"a\":1}garbage} ");
        documents += splitter.feed("more{\"b\":2}");
        QCOMPARE(documents, (QList<QByteArray>{"{\"a\":1}", "{\"b\":2}"}));
        const QStringList warnings = log->texts(QxtLogger::WarningLevel);
        QCOMPARE(warnings.size(), 2);
        // The count includes the blank at the end of the piece: "garbage}" is 8 bytes, the blank
        // makes 9. Each feed() reports its own stray bytes, hence two warnings.
        QVERIFY2(warnings.at(0).contains("dropped 9 bytes outside a JSON document: garbage}"),
                 qPrintable(warnings.at(0)));
        QVERIFY2(warnings.at(1).contains("dropped 4 bytes outside a JSON document: more"),
                 qPrintable(warnings.at(1)));
    }

    void overlongTextIsDroppedAndScanningResumes()
    {
        RecordingEngine* log = installRecordingEngine();
        JsonStreamSplitter splitter;
        QList<QByteArray> documents = splitter.feed("{\"Message\":\"");
        // 16 fillers are exactly 1048576 bytes. With the 12 bytes of the opening the text passes
        // the limit within the 16th, and the 17th arrives after the text was dropped.
        const QByteArray filler(64 * 1024, 'x');
        for (int i = 0; i < 17; ++i)
            documents += splitter.feed(filler);
        QVERIFY(!splitter.hasPartialDocument());
        const QByteArray next("{\"DeviceState\":{\"State\":\"Discharging\"}}");
        // The quote and brace that would have closed the dropped text are now stray bytes. The
        // quote must not open a string, or the document behind it would be swallowed.
        documents += splitter.feed("\"}" + next);
        QCOMPARE(documents, QList<QByteArray>{next});
        const QStringList warnings = log->texts(QxtLogger::WarningLevel);
        // Only the first warning is pinned down, because the bytes that follow the dropped text
        // may be reported as well.
        QVERIFY(!warnings.isEmpty());
        QVERIFY2(warnings.at(0).contains("dropped an unfinished JSON text longer than 1048576 bytes"),
                 qPrintable(warnings.at(0)));
    }

    void resetForgetsAHalfReceivedDocument()
    {
        JsonStreamSplitter splitter;
        QVERIFY(splitter.feed("{\"Measuring\":{\"Voltage\":").isEmpty());
        QVERIFY(splitter.hasPartialDocument());
        splitter.reset();
        QVERIFY(!splitter.hasPartialDocument());
        // The forgotten text was two braces deep. Had that depth survived reset(), this document
        // would have been taken for a part of it.
        QCOMPARE(splitter.feed("{\"b\":2}"), QList<QByteArray>{"{\"b\":2}"});
    }
};

// Runs the slots on a QCoreApplication, so no display is needed. The .moc include is required
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestJsonStreamSplitter)
#include "tst_jsonstreamsplitter.moc"
