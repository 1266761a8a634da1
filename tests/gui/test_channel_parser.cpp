// Framing of the converter's channel and of its standard output, fed in pieces of every size.
#include "channel_parser.h"

#include <QTest>

namespace {

// A line as the tests compare it: its text, and its full length when it was cut.
QString described(const CutLine& line)
{
    // A line within the kept length shows as its bare text. A cut one also shows its full length,
    // so a wrong count fails the comparison just as wrong text does.
    QString text = QString::fromStdString(line.bytes);
    if (line.cut()) text += QStringLiteral(" [cut from %1]").arg(line.full_length);
    return text;
}

// A line of `length` bytes: the position's last digit, so that a cut in the wrong place shows.
std::string long_line(std::size_t length)
{
    std::string line;
    for (std::size_t i = 0; i < length; ++i) line += char('0' + i % 10);
    return line;
}

// Expected form of a line of `length` bytes that was cut: its first max_line_bytes bytes, then the
// length it had before the cut.
QString long_line_cut(std::size_t length)
{
    return QString::fromStdString(long_line(max_line_bytes)) + QStringLiteral(" [cut from %1]").arg(length);
}

// Records as one line each: "P<value>" for progress, "T<text>" for a message.
QStringList parse(const std::string& bytes, std::size_t piece, bool* ended = nullptr)
{
    ChannelParser parser;
    QStringList lines;
    // substr() shortens the last piece to what is left, so sizes that do not divide the input work
    // too. One parser takes all the pieces, so a record split between two calls has to be carried
    // over inside it.
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        for (const auto& record : parser.feed(std::string_view(bytes).substr(at, piece))) {
            lines << (record.is_progress ? QStringLiteral("P%1").arg(record.value)
                                         : QStringLiteral("T") + described(record.text));
        }
    }
    // Read after the last piece. Callers that do not care about the end marker leave the pointer
    // null.
    if (ended) *ended = parser.ended();
    return lines;
}

QStringList output_lines(const std::string& bytes, std::size_t piece)
{
    OutputLines splitter;
    QStringList lines;
    auto add = [&](const std::vector<CutLine>& more) {
        for (const auto& line : more) lines << described(line);
    };
    for (std::size_t at = 0; at < bytes.size(); at += piece) add(splitter.feed(std::string_view(bytes).substr(at, piece)));
    // The last line may have no line end, as in "12". It comes out here, after the last piece.
    add(splitter.finish());
    return lines;
}

// Size 1 parts each CR from the LF or the end marker that follows it. 4096 hands the short rows
// over in one call, so several records come back together.
constexpr std::size_t piece_sizes[] = {1, 2, 3, 7, 4096};

} // namespace

// Qt Test runs each private slot as a test and calls the slot of the same name plus "_data" first
// to fill its rows.
class TestChannelParser : public QObject {
    Q_OBJECT

private slots:
    void records_data();
    void records();
    void final_record_outcome_data();
    void final_record_outcome();
    void progress_value_reads_like_atoi_data();
    void progress_value_reads_like_atoi();
    void output_lines_data();
    void output_lines();
};

void TestChannelParser::records_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("ended");

    // 10 + 600 + 10 = 620 bytes, which must come back uncut.
    const std::string long_text = "Reading: /" + std::string(600, 'x') + "/guide.ipf";
    // CR ends each record and the byte 1 after the last CR ends the channel. The repeated 0 has to
    // arrive twice: equal progress values are not merged.
    QTest::newRow("a separation run")
        << QByteArray("Reading: a.ipf\r0\r0\r1\r100\r12 bytes in 0 seconds\r\x01")
        << QStringList{"TReading: a.ipf", "P0", "P0", "P1", "P100", "T12 bytes in 0 seconds"} << true;
    QTest::newRow("a final error alone")
        << QByteArray("DETAG Error: Source file could not be found\r\x01")
        << QStringList{"TDETAG Error: Source file could not be found"} << true;
    QTest::newRow("a record longer than any fixed buffer")
        << QByteArray::fromStdString(long_text + "\r\x01") << QStringList{QString::fromStdString("T" + long_text)}
        << true;
    // The long record is more than three times the kept length. The one after it has exactly the
    // kept length and must come out whole, which also shows that no count is left over from the
    // cut record.
    const std::size_t endless = 3 * max_line_bytes + 5;
    QTest::newRow("a record longer than the kept length")
        << QByteArray::fromStdString(long_line(endless) + "\r" + long_line(max_line_bytes) + "\r\x01")
        << QStringList{"T" + long_line_cut(endless), QString::fromStdString("T" + long_line(max_line_bytes))} << true;
    // The length alone decides: "1234" has four bytes and is progress, "12345" has five and is a
    // message. "abcd" and the empty record between two CRs are progress as well, with value 0.
    QTest::newRow("under five bytes is progress, five is a message")
        << QByteArray("1234\r12345\rabcd\r\r  7\r-3\r") << QStringList{"P1234", "T12345", "P0", "P0", "P7", "P-3"}
        << false;
    // The literal is split after \x01 because a hex escape takes in all hex digits that follow, so
    // "\x0142" would be one escape and not the marker followed by "42".
    QTest::newRow("nothing after the end marker counts")
        << QByteArray("hello world\r\x01" "42\rmore text\r\x01") << QStringList{"Thello world"} << true;
    QTest::newRow("a marker without its CR drops the unfinished record")
        << QByteArray("Reading: a\rhalf a record\x01") << QStringList{"TReading: a"} << true;
    // "unfinished" has no CR, so it is not reported, and without the marker the parser must not
    // claim that the channel ended.
    QTest::newRow("data that stops without the marker")
        << QByteArray("Reading: a\r5\runfinished") << QStringList{"TReading: a", "P5"} << false;
}

void TestChannelParser::records()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);
    QFETCH(bool, ended);
    // The same bytes must give the same records however they are split.
    for (std::size_t piece : piece_sizes) {
        bool parser_ended = false;
        QCOMPARE(parse(bytes.toStdString(), piece, &parser_ended), expected);
        QCOMPARE(parser_ended, ended);
    }
}

// Only a final record that reports no error is a success.
void TestChannelParser::final_record_outcome_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("succeeded");
    // The error comes first and the summary last, so an error earlier in the run does not spoil
    // the result.
    QTest::newRow("a summary") << QByteArray("DETAG Error: no\r100\r12 bytes in 0 seconds\r\x01") << true;
    QTest::newRow("an error") << QByteArray("Reading: a\r5\rDETAG Error: Source file could not be found\r\x01") << false;
    // The text is that of a success, but without the end marker it may not be the final record, so
    // it does not count.
    QTest::newRow("no end marker") << QByteArray("12 bytes in 0 seconds\r") << false;
}

void TestChannelParser::final_record_outcome()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, succeeded);
    for (std::size_t piece : piece_sizes) {
        ChannelParser parser;
        // The records returned are ignored, since the outcome is kept in the parser. The temporary
        // string lives until the end of the statement, long enough for the call.
        for (std::size_t at = 0; at < std::size_t(bytes.size()); at += piece) parser.feed(bytes.toStdString().substr(at, piece));
        QCOMPARE(parser.succeeded(), succeeded);
    }
}

void TestChannelParser::progress_value_reads_like_atoi_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("digits") << "100" << 100;
    QTest::newRow("leading blanks") << " \t42" << 42;
    QTest::newRow("plus sign") << "+9" << 9;
    QTest::newRow("minus sign") << "-12" << -12;
    // Reading stops at the first character that is not a digit, so the 9 after the letter is lost.
    QTest::newRow("digits up to a letter") << "7a9" << 7;
    QTest::newRow("no digits") << "ab" << 0;
    QTest::newRow("empty") << "" << 0;
}

void TestChannelParser::progress_value_reads_like_atoi()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    QCOMPARE(progress_value(text.toStdString()), value);
}

void TestChannelParser::output_lines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("nothing") << QByteArray() << QStringList{};
    // The leading LF gives an empty line, but the LF at the end closes "Examples:" and adds no
    // empty line after it.
    QTest::newRow("a screen with empty lines") << QByteArray("\nusage: DETAG\n\nExamples:\n")
                                               << QStringList{"", "usage: DETAG", "", "Examples:"};
    QTest::newRow("a count without a line end") << QByteArray("12") << QStringList{"12"};
    QTest::newRow("a note, then a count") << QByteArray("DETAG Note: a\n7") << QStringList{"DETAG Note: a", "7"};
    QTest::newRow("CR LF ends a line, a CR elsewhere stays")
        << QByteArray("one\r\ntwo\rthree\n\r\n") << QStringList{"one", "two\rthree", ""};
    const std::size_t endless = 2 * max_line_bytes + 3;
    // The second line has exactly the kept length, so its CR is one byte past it and must not make
    // it count as cut. The third is one byte too long and is cut. The last has no line end and is
    // cut all the same.
    QTest::newRow("lines longer than the kept length, CR LF not counted")
        << QByteArray::fromStdString(long_line(endless) + "\r\n" + long_line(max_line_bytes) + "\r\n" +
                                     long_line(max_line_bytes + 1) + "\n" + long_line(endless))
        << QStringList{long_line_cut(endless), QString::fromStdString(long_line(max_line_bytes)),
                       long_line_cut(max_line_bytes + 1), long_line_cut(endless)};
}

void TestChannelParser::output_lines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);
    // The "::" is needed: inside the class the plain name means this test method, which hides the
    // helper above.
    for (std::size_t piece : piece_sizes) QCOMPARE(::output_lines(bytes.toStdString(), piece), expected);
}

// These tests need no application object, so none is created.
QTEST_APPLESS_MAIN(TestChannelParser)
#include "test_channel_parser.moc"
