/*
 * Checks LineFramer, which buffers bytes across reads and passes each complete line to a handler.
 * Lines end at a line feed, lose their surrounding white space, and blank lines are skipped. feed
 * appends and delivers at once; append followed by takeLines lets the caller drain lines in slices
 * bounded by a line count and a byte count. A line longer than maxLineBytes is dropped up to its
 * line feed while the buffer stays bounded. clear, even from inside a handler, discards whatever
 * is pending. bufferedBytes reports the bytes still waiting for a line feed.
 */
#include "ipc/lineframer.h"

#include <QTest>

class TestLineFramer : public QObject
{
    Q_OBJECT

private:
    // Feeds the chunks in order and keeps a copy of each delivered line made with toByteArray, so
    // the list does not depend on the view passed to the handler.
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
        // buffered is the number of bytes left waiting after the last chunk, that is, the text
        // after the final line feed.
        QTest::addColumn<qsizetype>("buffered");

        QTest::newRow("two lines in one read")
                << QByteArrayList { "{\"a\":1}\n{\"b\":2}\n" }
                << QByteArrayList { "{\"a\":1}", "{\"b\":2}" } << qsizetype(0);
        QTest::newRow("line split across reads")
                << QByteArrayList { "{\"typ", "e\":\"re", "ady\"}\n" }
                << QByteArrayList { "{\"type\":\"ready\"}" } << qsizetype(0);
        // "tw" has no line feed yet, so it is not delivered and its 2 bytes stay buffered.
        QTest::newRow("text after the last line feed stays")
                << QByteArrayList { "one\ntw" } << QByteArrayList { "one" } << qsizetype(2);
        // "é" is C3 A9: the character is cut between two reads.
        QTest::newRow("utf-8 character split across reads")
                << QByteArrayList { "{\"u\":\"\xC3", "\xA9\"}\n" }
                << QByteArrayList { "{\"u\":\"\xC3\xA9\"}" } << qsizetype(0);
        // The carriage return of a CR LF pair does not end up in the delivered line.
        QTest::newRow("carriage return before line feed")
                << QByteArrayList { "one\r\ntwo\r\n" } << QByteArrayList { "one", "two" }
                << qsizetype(0);
        // A line of only spaces, or of a tab and a carriage return, counts as blank and produces
        // no call.
        QTest::newRow("blank and white-space lines skipped")
                << QByteArrayList { "\n   \n\t\r\nx\n" } << QByteArrayList { "x" } << qsizetype(0);
        QTest::newRow("surrounding spaces trimmed")
                << QByteArrayList { "  x  \n" } << QByteArrayList { "x" } << qsizetype(0);
        // A line feed arriving alone still completes the line buffered by the previous read.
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

    // After "first" come 5 MiB with no line feed, which is more than maxLineBytes. Everything up
    // to the next line feed is dropped, including "still the long line", and "after" is the next
    // line delivered.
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

    // 20 MiB of one unending line: no line comes out, and after each read the buffer holds no more
    // than maxLineBytes.
    void boundsMemoryWhileDiscarding()
    {
        LineFramer framer;
        const QByteArray chunk(1024 * 1024, 'x');
        for (int i = 0; i < 20; ++i) {
            QVERIFY(feedAll(framer, { chunk }).isEmpty());
            QVERIFY(framer.bufferedBytes() <= LineFramer::maxLineBytes);
        }
    }

    // A complete line one byte over the cap is dropped even when its line feed is in the same
    // read, and the line after it still arrives.
    void dropsCompleteLineOverTheCap()
    {
        LineFramer framer;
        const QByteArray huge = QByteArray(LineFramer::maxLineBytes + 1, 'y') + "\nsmall\n";
        QCOMPARE(feedAll(framer, { huge }), QByteArrayList { "small" });
    }

    // A line of exactly maxLineBytes, split over two reads, is delivered whole, so the cap lets a
    // line of exactly that size through.
    void keepsLineAtTheCap()
    {
        LineFramer framer;
        const QByteArray exact = QByteArray(LineFramer::maxLineBytes, 'z');
        const QByteArrayList lines = feedAll(framer, { exact.left(100), exact.mid(100) + "\n" });
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first().size(), LineFramer::maxLineBytes);
    }

    // Without clear, the partial "{\"type\":\"sta" would prefix the next message and spoil it.
    void clearForgetsPartialLine()
    {
        LineFramer framer;
        QVERIFY(feedAll(framer, { "{\"type\":\"sta" }).isEmpty());
        framer.clear();
        QCOMPARE(feedAll(framer, { "{\"type\":\"ready\"}\n" }),
                 QByteArrayList { "{\"type\":\"ready\"}" });
    }

    // Clearing from the handler after "a" stops "b" from being delivered and drops the partial
    // "c"; the framer is empty and keeps working afterwards.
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

    // Each row lists what successive takeLines calls deliver, joined by spaces, from the backlog
    // "a", "bb", a blank line, "ccc", "dddd" and a partial "tail". takeLines returns true when it
    // stopped at a bound. A call that finds no complete line gives the empty slice and returns
    // false.
    void takesLinesInBoundedSlices_data()
    {
        QTest::addColumn<qsizetype>("maxLines");
        QTest::addColumn<qsizetype>("maxBytes");
        QTest::addColumn<QStringList>("slices");

        const qsizetype unlimited = LineFramer::unlimited;
        QTest::newRow("two lines a slice")
                << qsizetype(2) << unlimited << QStringList { "a bb", "ccc dddd", "" };
        // Worked: with maxBytes 3, "a" and "bb" fill 3 bytes, then "ccc" alone, then "dddd" alone
        // although it is 4 bytes. The blank line adds nothing.
        QTest::newRow("three bytes a slice")
                << unlimited << qsizetype(3) << QStringList { "a bb", "ccc", "dddd", "" };
        // A one-byte bound still takes one line per call, so no line is stuck behind the bound.
        QTest::newRow("a long line still goes")
                << unlimited << qsizetype(1) << QStringList { "a", "bb", "ccc", "dddd", "" };
        QTest::newRow("no bound") << unlimited << unlimited << QStringList { "a bb ccc dddd" };
    }

    void takesLinesInBoundedSlices()
    {
        QFETCH(qsizetype, maxLines);
        QFETCH(qsizetype, maxBytes);
        QFETCH(QStringList, slices);

        LineFramer framer;
        framer.append("a\nbb\n\nccc\ndddd\ntail");
        QStringList taken;
        // At most ten calls, so a takeLines that kept returning true would end the loop with a
        // mismatch rather than hang.
        for (int i = 0; i < 10; ++i) {
            QStringList slice;
            const bool more = framer.takeLines(maxLines, maxBytes, [&](QByteArrayView line) {
                slice.append(QString::fromLatin1(line));
            });
            taken.append(slice.join(u' '));
            if (!more)
                break;
        }
        QCOMPARE(taken, slices);
        QVERIFY(!framer.hasCompleteLine());
        QCOMPARE(framer.bufferedBytes(), 4); // "tail" waits for its line feed
    }

    // Many slices over a long backlog, with bytes arriving between them, keep every
    // line once and in order.
    void longBacklogTakenInSlicesKeepsOrder()
    {
        // 20000 numbered lines make a backlog that needs many slices of 100 lines.
        LineFramer framer;
        QByteArray backlog;
        for (int i = 0; i < 20000; ++i)
            backlog += QByteArray::number(i) + '\n';
        // Only the first half is appended before the first slice, most likely cutting a number in
        // the middle. The rest arrives between slices and must join that partial line.
        framer.append(backlog.left(backlog.size() / 2));
        int expected = 0;
        bool inOrder = true;
        // Each line is compared with a running counter, so a lost, repeated or reordered line
        // turns inOrder false for good.
        const auto check = [&](QByteArrayView line) {
            inOrder = inOrder && line.toByteArray().toInt() == expected;
            ++expected;
        };
        framer.takeLines(100, LineFramer::unlimited, check);
        framer.append(backlog.mid(backlog.size() / 2));
        // Drains until takeLines reports nothing left; the final count of 20000 also proves no
        // line was taken twice.
        while (framer.takeLines(100, LineFramer::unlimited, check)) { }
        QVERIFY(inOrder);
        QCOMPARE(expected, 20000);
        QCOMPARE(framer.bufferedBytes(), 0);
    }

    void oversizedTailDoesNotDropWaitingLines()
    {
        LineFramer framer;
        // "waiting" is complete, but the bytes after it already exceed the cap. The overflow must
        // drop only the long line, not the complete line in front of it.
        framer.append("waiting\n" + QByteArray(LineFramer::maxLineBytes + 1, 'x'));
        framer.append("rest of the long line\nnext\n");
        QByteArrayList lines;
        framer.takeLines(LineFramer::unlimited, LineFramer::unlimited,
                         [&](QByteArrayView line) { lines.append(line.toByteArray()); });
        // The rest of the long line up to its line feed is dropped as well, and "next" comes after
        // "waiting".
        QCOMPARE(lines, (QByteArrayList { "waiting", "next" }));
    }

    void feedInsideHandlerIsHandledInOrder()
    {
        LineFramer framer;
        QByteArrayList lines;
        bool injected = false;
        // The outer handler feeds once more while it is running.
        framer.feed("a\nb\n", [&](QByteArrayView line) {
            lines.append(line.toByteArray());
            if (!injected) {
                injected = true;
                // A feed made inside a handler only appends: its own handler is never called. The
                // outer delivery loop hands "c" over after "b".
                framer.feed("c\n", [](QByteArrayView) { QFAIL("nested handler must not run"); });
            }
        });
        QCOMPARE(lines, (QByteArrayList { "a", "b", "c" }));
    }
};

QTEST_APPLESS_MAIN(TestLineFramer)
#include "tst_lineframer.moc"
