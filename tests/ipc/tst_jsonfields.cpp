/*
 * Table-driven checks of the JsonField readers. In the first table each row parses one small JSON
 * object and reads its member "v" four ways: as a string, a boolean, an int and a 64-bit counter.
 * So each row fixes what every reader gives for one kind of value. The second table passes strings
 * to toDisplayText. The result must be cut to JsonField::maxDisplayLength UTF-16 units without
 * splitting a surrogate pair, and a value that is not a string must come back as the null string.
 */
#include "ipc/jsonfields.h"

#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;

class TestJsonFields : public QObject
{
    Q_OBJECT

private:
    // QJsonDocument::object() gives an empty object for a document that is not an object, so a
    // broken row would look like the "missing" row; every row here is a valid object.
    static QJsonObject parse(const QByteArray &json)
    {
        return QJsonDocument::fromJson(json).object();
    }

private slots:
    void readsEachKind_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("string");
        QTest::addColumn<bool>("boolean");
        QTest::addColumn<int>("integer");
        QTest::addColumn<qint64>("counter");

        // A missing member reads as the null string, false and zero from every reader, the same as
        // the null and array rows below.
        QTest::newRow("missing") << QByteArray("{}") << QString() << false << 0 << qint64(0);
        QTest::newRow("string") << QByteArray(R"({"v":"7"})") << u"7"_s << false << 0 << qint64(0);
        QTest::newRow("true") << QByteArray(R"({"v":true})") << QString() << true << 0 << qint64(0);
        QTest::newRow("whole number")
                << QByteArray(R"({"v":42})") << QString() << false << 42 << qint64(42);
        QTest::newRow("negative") << QByteArray(R"({"v":-3})") << QString() << false << -3
                                  << qint64(-3);
        // Fractions: integer refuses them and gives 0, while counter truncates toward zero, so 2.9
        // gives 2 and -2.9 gives -2, not -3.
        QTest::newRow("fraction") << QByteArray(R"({"v":2.9})") << QString() << false << 0
                                  << qint64(2);
        QTest::newRow("negative fraction")
                << QByteArray(R"({"v":-2.9})") << QString() << false << 0 << qint64(-2);
        QTest::newRow("int32 max") << QByteArray(R"({"v":2147483647})") << QString() << false
                                   << 2147483647 << qint64(2147483647);
        // One past either end of the int32 range, integer gives 0 rather than a wrapped value,
        // while counter keeps the whole number.
        QTest::newRow("above int32") << QByteArray(R"({"v":2147483648})") << QString() << false << 0
                                     << qint64(2147483648);
        QTest::newRow("below int32") << QByteArray(R"({"v":-2147483649})") << QString() << false
                                     << 0 << qint64(-2147483649);
        // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly; the row expects the
        // exact integer from counter.
        QTest::newRow("large counter") << QByteArray(R"({"v":9007199254740993})") << QString()
                                       << false << 0 << qint64(9007199254740993);
        // 1e300 is far beyond qint64, and counter clamps it to the largest qint64 instead of
        // overflowing.
        QTest::newRow("counter beyond 64 bits") << QByteArray(R"({"v":1e300})") << QString()
                                                << false << 0 << std::numeric_limits<qint64>::max();
        QTest::newRow("array") << QByteArray(R"({"v":[1]})") << QString() << false << 0
                               << qint64(0);
        QTest::newRow("null") << QByteArray(R"({"v":null})") << QString() << false << 0
                              << qint64(0);
    }

    void readsEachKind()
    {
        QFETCH(QByteArray, json);
        const QJsonObject message = parse(json);
        QTEST(JsonField::string(message, "v"_L1), "string");
        QTEST(JsonField::boolean(message, "v"_L1), "boolean");
        QTEST(JsonField::integer(message, "v"_L1), "integer");
        QTEST(JsonField::counter(message, "v"_L1), "counter");
    }

    void displayTextIsBoundedOnWholeCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");

        const qsizetype limit = JsonField::maxDisplayLength;
        const QString pair = u"\U0001F600"_s; // one character, two UTF-16 units
        // With limit - 1 units of fill, the pair's two units fall at indexes limit - 1 and limit,
        // so a plain cut at limit would keep only its first half.
        const QString fill(limit - 1, u'a');
        QTest::newRow("short") << u"ann"_s << u"ann"_s;
        QTest::newRow("exactly the limit") << QString(limit, u'a') << QString(limit, u'a');
        QTest::newRow("one over") << QString(limit + 1, u'a') << QString(limit, u'a');
        // Worked: the fill is limit - 1 units and the pair would end at unit limit + 1. The whole
        // pair is dropped, so the result is one unit short of the bound.
        QTest::newRow("pair across the limit is left out whole") << fill + pair + u"b"_s << fill;
        // Here the pair fills units limit - 2 and limit - 1 and ends exactly at the bound, so it
        // is kept and only the "b" goes.
        QTest::newRow("pair ending at the limit is kept")
                << QString(limit - 2, u'a') + pair + u"b"_s << QString(limit - 2, u'a') + pair;
        // A 4 Mi-unit string is cut to the same limit as a slightly long one.
        QTest::newRow("four megabytes") << QString(4 * 1024 * 1024, u'n') << QString(limit, u'n');
    }

    void displayTextIsBoundedOnWholeCharacters()
    {
        QFETCH(QString, text);
        QTEST(JsonField::toDisplayText(QJsonValue(text)), "shown");
        // A number is not converted to text: toDisplayText gives the null string for it.
        QCOMPARE(JsonField::toDisplayText(QJsonValue(42)), QString());
    }
};

QTEST_APPLESS_MAIN(TestJsonFields)
#include "tst_jsonfields.moc"
