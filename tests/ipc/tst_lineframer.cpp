#include "ipc/lineframer.h"

#include <QTest>

class TestLineFramer : public QObject
{
    Q_OBJECT

private:
    static QByteArrayList feedAll(LineFramer &framer, const QByteArrayList &chunks)
    {
        QByteArrayList lines;
        for (const QByteArray &chunk : chunks)
            framer.feed(chunk, [&lines](QByteArrayView line) { lines.append(line.toByteArray()); });
        return lines;
    }

private slots:
    void cutsLines_data()
    {
        QTest::addColumn<QByteArrayList>("chunks");
        QTest::addColumn<QByteArrayList>("lines");
        QTest::addColumn<qsizetype>("buffered");

        QTest::newRow("two lines in one read")
                << QByteArrayList { "{\"a\":1}\n{\"b\":2}\n" }
                << QByteArrayList { "{\"a\":1}", "{\"b\":2}" } << qsizetype(0);
        QTest::newRow("line split across reads")
                << QByteArrayList { "{\"typ", "e\":\"re", "ady\"}\n" }
                << QByteArrayList { "{\"type\":\"ready\"}" } << qsizetype(0);
        QTest::newRow("text after the last line feed stays")
                << QByteArrayList { "one\ntw" } << QByteArrayList { "one" } << qsizetype(2);
        // "é" is C3 A9: the character is cut between two reads.
        QTest::newRow("utf-8 character split across reads")
                << QByteArrayList { "{\"u\":\"\xC3", "\xA9\"}\n" }
                << QByteArrayList { "{\"u\":\"\xC3\xA9\"}" } << qsizetype(0);
        QTest::newRow("carriage return before line feed")
                << QByteArrayList { "one\r\ntwo\r\n" } << QByteArrayList { "one", "two" }
                << qsizetype(0);
        QTest::newRow("blank and white-space lines skipped")
                << QByteArrayList { "\n   \n\t\r\nx\n" } << QByteArrayList { "x" } << qsizetype(0);
        QTest::newRow("surrounding spaces trimmed")
                << QByteArrayList { "  x  \n" } << QByteArrayList { "x" } << qsizetype(0);
        QTest::newRow("line feed alone in its read")
                << QByteArrayList { "abc", "\n" } << QByteArrayList { "abc" } << qsizetype(0);
    }

    void cutsLines()
    {
        QFETCH(QByteArrayList, chunks);
        QFETCH(QByteArrayList, lines);
        QFETCH(qsizetype, buffered);

        LineFramer framer;
        QCOMPARE(feedAll(framer, chunks), lines);
        QCOMPARE(framer.bufferedBytes(), buffered);
    }

    void dropsOversizedLineUpToItsLineFeed()
    {
        LineFramer framer;
        const QByteArray chunk(1024 * 1024, 'x');
        QByteArrayList chunks { "first\n" };
        for (int i = 0; i < 5; ++i)
            chunks.append(chunk);
        chunks.append("still the long line\nafter\n");

        QCOMPARE(feedAll(framer, chunks), (QByteArrayList { "first", "after" }));
        QCOMPARE(framer.bufferedBytes(), 0);
    }

    void boundsMemoryWhileDiscarding()
    {
        LineFramer framer;
        const QByteArray chunk(1024 * 1024, 'x');
        for (int i = 0; i < 20; ++i) {
            QVERIFY(feedAll(framer, { chunk }).isEmpty());
            QVERIFY(framer.bufferedBytes() <= LineFramer::maxLineBytes);
        }
    }

    void dropsCompleteLineOverTheCap()
    {
        LineFramer framer;
        const QByteArray huge = QByteArray(LineFramer::maxLineBytes + 1, 'y') + "\nsmall\n";
        QCOMPARE(feedAll(framer, { huge }), QByteArrayList { "small" });
    }

    void keepsLineAtTheCap()
    {
        LineFramer framer;
        const QByteArray exact = QByteArray(LineFramer::maxLineBytes, 'z');
        const QByteArrayList lines = feedAll(framer, { exact.left(100), exact.mid(100) + "\n" });
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first().size(), LineFramer::maxLineBytes);
    }

    void clearForgetsPartialLine()
    {
        LineFramer framer;
        QVERIFY(feedAll(framer, { "{\"type\":\"sta" }).isEmpty());
        framer.clear();
        QCOMPARE(feedAll(framer, { "{\"type\":\"ready\"}\n" }),
                 QByteArrayList { "{\"type\":\"ready\"}" });
    }

    void clearInsideHandlerDropsTheRest()
    {
        LineFramer framer;
        QByteArrayList lines;
        framer.feed("a\nb\nc", [&](QByteArrayView line) {
            lines.append(line.toByteArray());
            framer.clear();
        });
        QCOMPARE(lines, QByteArrayList { "a" });
        QCOMPARE(framer.bufferedBytes(), 0);
        QCOMPARE(feedAll(framer, { "d\n" }), QByteArrayList { "d" });
    }

    void feedInsideHandlerIsHandledInOrder()
    {
        LineFramer framer;
        QByteArrayList lines;
        bool injected = false;
        framer.feed("a\nb\n", [&](QByteArrayView line) {
            lines.append(line.toByteArray());
            if (!injected) {
                injected = true;
                framer.feed("c\n", [](QByteArrayView) { QFAIL("nested handler must not run"); });
            }
        });
        QCOMPARE(lines, (QByteArrayList { "a", "b", "c" }));
    }
};

QTEST_APPLESS_MAIN(TestLineFramer)
#include "tst_lineframer.moc"
