// The lookup stream on its own: pieces of input in, the bytes of lookup, lookup --json and
// lookup --annotate out, whatever the pieces, however many lines, on the stream's own thread or
// shared out among its pool.
#include "Database.h"
#include "LookupStream.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace {

// The input in the pieces given, each read as one (or in several where a read asks for less).
class Pieces : public PieceSource {
public:
    explicit Pieces(std::vector<std::string> pieces, bool interactive = false)
        : pieces_(std::move(pieces)), interactive_(interactive)
    {
        pieces_.erase(std::remove(pieces_.begin(), pieces_.end(), std::string()), pieces_.end());
    }

    size_t Read(char *buffer, size_t size) override
    {
        if (beforeRead)
            beforeRead(next_);
        if (next_ == pieces_.size())
            return 0;
        const std::string &piece = pieces_[next_];
        size_t got = std::min(size, piece.size() - offset_);
        std::copy_n(piece.data() + offset_, got, buffer);
        offset_ += got;
        if (offset_ == piece.size()) {
            ++next_;
            offset_ = 0;
        }
        return got;
    }
    bool Interactive() const override { return interactive_; }

    std::function<void(size_t next)> beforeRead; // called with the number of pieces read so far

private:
    std::vector<std::string> pieces_;
    bool interactive_;
    size_t next_ = 0, offset_ = 0;
};

// text in pieces of size bytes (the last perhaps shorter).
std::vector<std::string> Cut(const std::string &text, size_t size)
{
    std::vector<std::string> pieces;
    for (size_t at = 0; at < text.size(); at += size)
        pieces.push_back(text.substr(at, size));
    return pieces;
}

struct Collected : OutputSink {
    void Write(std::string_view bytes) override { out += bytes; }
    void Message(std::string_view text) override { messages += text; }
    void Flush() override { flushed = out; }

    std::string out, messages;
    std::string flushed; // out when it was last flushed
};

const char kStale[] = " (data of 2020-01-02)";

// Lines of every kind: CRLF, spaces around, blank, malformed, each note, no block for several
// reasons, several assignments of one block; the last without its line end.
const std::string kAddresses = "00:1a:2b:3c:4d:5e\n"
                               "  70-B3-D5-F2-F0-01 \r\n"
                               "\n"
                               "zz\n"
                               "04:BC:DE:00:00:01\r\n"
                               "00:1A:2B\n"
                               "0f:00:00:00:00:01\n"
                               "fe80::1\n"
                               "00:12:4b:00:01:02:03:04\n"
                               "33:33:00:00:00:fb\n"
                               "08:00:30:aa:bb:cc";
const long long kAddressLines = 11;

const std::string kAddressText =
    "00:1a:2b:3c:4d:5e\t00-1A-2B\tMA-L\tAyecom Technology Co., Ltd.\n"
    "70-B3-D5-F2-F0-01\t70-B3-D5-F2-F/36\tMA-S\tTELEPLATFORMS\n"
    "04:BC:DE:00:00:01\t\t\tnot registered (data of 2020-01-02)\n"
    "00:1A:2B\t00-1A-2B\tMA-L\tAyecom Technology Co., Ltd.\tprefix 00-1A-2B\n"
    "0f:00:00:00:00:01\t\t\tmulticast address\n"
    "fe80::1\t\t\tIPv6 address not made from a MAC (no ff:fe in its interface identifier)\n"
    "00:12:4b:00:01:02:03:04\t\t\tnot registered (data of 2020-01-02)\tEUI-64 "
    "00-12-4B-00-01-02-03-04\n"
    "33:33:00:00:00:fb\t33-33/16\tRFC 2464\tIPv6 multicast ff02::fb (mDNS)\n"
    "08:00:30:aa:bb:cc\t08-00-30\tMA-L\tNETWORK RESEARCH CORPORATION\n"
    "08:00:30:aa:bb:cc\t08-00-30\tMA-L\tROYAL MELBOURNE INST OF TECH\n"
    "08:00:30:aa:bb:cc\t08-00-30\tMA-L\tCERN\n";

const std::string kAddressJson =
    "{\"address\":\"00:1a:2b:3c:4d:5e\",\"prefix\":\"00-1A-2B\",\"registry\":\"MA-L\","
    "\"organization\":\"Ayecom Technology Co., Ltd.\"}\n"
    "{\"address\":\"70-B3-D5-F2-F0-01\",\"prefix\":\"70-B3-D5-F2-F/36\",\"registry\":\"MA-S\","
    "\"organization\":\"TELEPLATFORMS\"}\n"
    "{\"address\":\"zz\",\"error\":\"not a MAC address: unexpected character 'z'\"}\n"
    "{\"address\":\"04:BC:DE:00:00:01\",\"prefix\":null,\"registry\":null,\"organization\":null,"
    "\"reason\":\"not registered (data of 2020-01-02)\"}\n"
    "{\"address\":\"00:1A:2B\",\"note\":\"prefix 00-1A-2B\",\"prefix\":\"00-1A-2B\","
    "\"registry\":\"MA-L\",\"organization\":\"Ayecom Technology Co., Ltd.\"}\n"
    "{\"address\":\"0f:00:00:00:00:01\",\"prefix\":null,\"registry\":null,\"organization\":null,"
    "\"reason\":\"multicast address\"}\n"
    "{\"address\":\"fe80::1\",\"prefix\":null,\"registry\":null,\"organization\":null,"
    "\"reason\":\"IPv6 address not made from a MAC (no ff:fe in its interface identifier)\"}\n"
    "{\"address\":\"00:12:4b:00:01:02:03:04\",\"note\":\"EUI-64 00-12-4B-00-01-02-03-04\","
    "\"prefix\":null,\"registry\":null,\"organization\":null,"
    "\"reason\":\"not registered (data of 2020-01-02)\"}\n"
    "{\"address\":\"33:33:00:00:00:fb\",\"prefix\":\"33-33/16\",\"registry\":\"RFC 2464\","
    "\"organization\":\"IPv6 multicast ff02::fb (mDNS)\"}\n"
    "{\"address\":\"08:00:30:aa:bb:cc\",\"prefix\":\"08-00-30\",\"registry\":\"MA-L\","
    "\"organization\":\"NETWORK RESEARCH CORPORATION\"}\n"
    "{\"address\":\"08:00:30:aa:bb:cc\",\"prefix\":\"08-00-30\",\"registry\":\"MA-L\","
    "\"organization\":\"ROYAL MELBOURNE INST OF TECH\"}\n"
    "{\"address\":\"08:00:30:aa:bb:cc\",\"prefix\":\"08-00-30\",\"registry\":\"MA-L\","
    "\"organization\":\"CERN\"}\n";

// The message of the malformed line of kAddresses, numbered line.
std::string Malformed(long long line)
{
    return "orvelanth-db: lookup: line " + std::to_string(line) +
           ": 'zz': not a MAC address: unexpected character 'z'\n";
}

// Lines of any text: an address with a block, CRLF, none, a weak one left alone, a multicast
// one, several assignments; the last without its line end.
const std::string kText = "lladdr 00:1a:2b:3c:4d:5e REACHABLE\n"
                          "no address here\r\n"
                          "at 20:85:93:b1:23:45 on en0\r\n"
                          "\n"
                          "git 0123456789ab, mcast 0f:00:00:00:00:01\n"
                          "last 08:00:30:aa:bb:cc";
const std::string kAnnotated =
    "lladdr 00:1a:2b:3c:4d:5e [Ayecom Technology Co., Ltd.] REACHABLE\n"
    "no address here\r\n"
    "at 20:85:93:b1:23:45 [IOG Products LLC] on en0\r\n"
    "\n"
    "git 0123456789ab, mcast 0f:00:00:00:00:01 [multicast address]\n"
    "last 08:00:30:aa:bb:cc [NETWORK RESEARCH CORPORATION / ROYAL MELBOURNE INST OF TECH / CERN]";

class Stream : public FixtureDatabaseTest {
protected:
    // What a stream of output makes of source, flushed at the end.
    Collected Run(StreamOutput output, PieceSource *source)
    {
        Collected sink;
        LookupStream stream(db.get(), StoredEncoding(db.get()), output, &sink, kStale);
        EXPECT_TRUE(stream.Run(source)) << stream.error();
        stream.Flush();
        EXPECT_EQ(output != StreamOutput::Annotate && Contains(sink.messages, "'zz'"),
                  stream.malformed());
        return sink;
    }
    Collected Run(StreamOutput output, const std::vector<std::string> &pieces)
    {
        Pieces source(pieces);
        return Run(output, &source);
    }
};

TEST_F(Stream, LookupWritesEachLinesAnswerInOrder)
{
    Collected text = Run(StreamOutput::Text, {kAddresses});
    EXPECT_EQ(kAddressText, text.out);
    EXPECT_EQ(Malformed(4), text.messages);
    Collected json = Run(StreamOutput::Json, {kAddresses});
    EXPECT_EQ(kAddressJson, json.out);
    EXPECT_EQ(Malformed(4), json.messages);
    EXPECT_EQ(kAnnotated, Run(StreamOutput::Annotate, {kText}).out);
}

// --registered-only leaves special addresses and the reasons unlabelled; --short labels with the
// name column.
TEST_F(Stream, AnnotateLabelsRegisteredBlocksOnlyOrByTheirShortNames)
{
    const std::string text = "lladdr 00:1a:2b:3c:4d:5e brd ff:ff:ff:ff:ff:ff\n"
                             "random 12:34:56:78:9a:bc, lldp 01:80:c2:00:00:0e\n"
                             "mcast 0f:00:00:00:00:01 group 01:1a:2b:00:00:01\n"
                             "last 08:00:30:aa:bb:cc";
    const struct {
        bool registeredOnly, shortNames;
        std::string annotated;
    } cases[] = {
        {false, false,
         "lladdr 00:1a:2b:3c:4d:5e [Ayecom Technology Co., Ltd.] brd ff:ff:ff:ff:ff:ff "
         "[Broadcast]\n"
         "random 12:34:56:78:9a:bc [locally administered address (SLAP AAI, administratively "
         "assigned; randomised?)], lldp "
         "01:80:c2:00:00:0e [LLDP (Nearest Bridge), PTP peer delay]\n"
         "mcast 0f:00:00:00:00:01 [multicast address] group 01:1a:2b:00:00:01 [Ayecom "
         "Technology Co., Ltd.]\n"
         "last 08:00:30:aa:bb:cc [NETWORK RESEARCH CORPORATION / ROYAL MELBOURNE INST OF TECH / "
         "CERN]"},
        {true, false,
         "lladdr 00:1a:2b:3c:4d:5e [Ayecom Technology Co., Ltd.] brd ff:ff:ff:ff:ff:ff\n"
         "random 12:34:56:78:9a:bc, lldp 01:80:c2:00:00:0e\n"
         "mcast 0f:00:00:00:00:01 group 01:1a:2b:00:00:01 [Ayecom Technology Co., Ltd.]\n"
         "last 08:00:30:aa:bb:cc [NETWORK RESEARCH CORPORATION / ROYAL MELBOURNE INST OF TECH / "
         "CERN]"},
        {false, true,
         "lladdr 00:1a:2b:3c:4d:5e [Ayecom Technology] brd ff:ff:ff:ff:ff:ff [Broadcast]\n"
         "random 12:34:56:78:9a:bc [locally administered address (SLAP AAI, administratively "
         "assigned; randomised?)], lldp "
         "01:80:c2:00:00:0e [LLDP (Nearest Bridge), PTP peer delay]\n"
         "mcast 0f:00:00:00:00:01 [multicast address] group 01:1a:2b:00:00:01 [Ayecom "
         "Technology]\n"
         "last 08:00:30:aa:bb:cc [Network Research / Royal Melbourne Inst of Tech / CERN]"},
        {true, true,
         "lladdr 00:1a:2b:3c:4d:5e [Ayecom Technology] brd ff:ff:ff:ff:ff:ff\n"
         "random 12:34:56:78:9a:bc, lldp 01:80:c2:00:00:0e\n"
         "mcast 0f:00:00:00:00:01 group 01:1a:2b:00:00:01 [Ayecom Technology]\n"
         "last 08:00:30:aa:bb:cc [Network Research / Royal Melbourne Inst of Tech / CERN]"},
    };
    for (const auto &c : cases) {
        AnnotateOptions options;
        options.registeredOnly = c.registeredOnly;
        options.shortNames = c.shortNames;
        // From the database's index, and from the blocks in memory (many copies).
        for (int copies : {1, 2000}) {
            std::string input, expected;
            for (int k = 0; k < copies; ++k) {
                input += text + "\n";
                expected += c.annotated + "\n";
            }
            Collected sink;
            LookupStream stream(db.get(), StoredEncoding(db.get()), StreamOutput::Annotate, &sink,
                                std::string(), options);
            Pieces source({input});
            ASSERT_TRUE(stream.Run(&source)) << stream.error();
            stream.Flush();
            EXPECT_TRUE(expected == sink.out)
                << "registered only " << c.registeredOnly << ", short " << c.shortNames << ", "
                << copies << " copies:\n"
                << sink.out.substr(0, 600);
        }
    }
}

// A piece may end anywhere: inside an address, between CR and LF, just before the last line's
// end that is not there.
TEST_F(Stream, PiecesSplitAnywhereGiveTheSameBytes)
{
    const struct {
        StreamOutput output;
        const std::string &input, &expected;
    } cases[] = {
        {StreamOutput::Text, kAddresses, kAddressText},
        {StreamOutput::Json, kAddresses, kAddressJson},
        {StreamOutput::Annotate, kText, kAnnotated},
    };
    for (const auto &c : cases) {
        for (size_t at = 0; at <= c.input.size(); ++at) {
            Collected got = Run(c.output, {c.input.substr(0, at), c.input.substr(at)});
            EXPECT_EQ(c.expected, got.out) << "split at " << at;
            if (c.output != StreamOutput::Annotate) {
                EXPECT_EQ(Malformed(4), got.messages) << "split at " << at;
            }
        }
        EXPECT_EQ(c.expected, Run(c.output, Cut(c.input, 1)).out) << "a byte a piece";
    }
}

// Many times a piece's worth of lines, read whole or in pieces of other sizes: the blocks read
// into memory and the pieces shared out among the threads, the same bytes as line by line.
TEST_F(Stream, ManyPiecesOfLinesGiveAsManyCopiesOfTheOutput)
{
    const int copies = 40000; // some 8 MiB of addresses, 4 MiB of text
    std::string addresses, text, expectedText, expectedJson, expectedAnnotated, messages;
    for (int k = 0; k < copies; ++k) {
        addresses += kAddresses + "\n";
        text += kText + "\n";
        expectedText += kAddressText;
        expectedJson += kAddressJson;
        expectedAnnotated += kAnnotated + "\n";
        messages += Malformed(k * kAddressLines + 4);
    }
    ASSERT_GT(text.size(), 3 * kStreamPiece);
    for (size_t piece : {kStreamPiece, (size_t)300007, (size_t)4099}) {
        std::vector<std::string> addressPieces = Cut(addresses, piece);
        Collected got = Run(StreamOutput::Text, addressPieces);
        EXPECT_TRUE(got.out == expectedText) << "pieces of " << piece;
        EXPECT_TRUE(got.messages == messages) << "pieces of " << piece;
        got = Run(StreamOutput::Json, addressPieces);
        EXPECT_TRUE(got.out == expectedJson) << "pieces of " << piece;
        EXPECT_TRUE(got.messages == messages) << "pieces of " << piece;
        got = Run(StreamOutput::Annotate, Cut(text, piece));
        EXPECT_TRUE(got.out == expectedAnnotated) << "pieces of " << piece;
    }
    // A small piece first, looked up on the stream's own thread, its output still queued when
    // the pool's pieces are written; and an address given alone before them.
    Collected got = Run(StreamOutput::Text, {addresses.substr(0, 4099), addresses.substr(4099)});
    EXPECT_TRUE(got.out == expectedText);
    EXPECT_TRUE(got.messages == messages);
    Collected sink;
    LookupStream stream(db.get(), StoredEncoding(db.get()), StreamOutput::Text, &sink, kStale);
    ASSERT_TRUE(stream.LookUp("00:1a:2b:3c:4d:5e"));
    ASSERT_TRUE(stream.LookUp("zz"));
    Pieces source({addresses});
    ASSERT_TRUE(stream.Run(&source)) << stream.error();
    stream.Flush();
    EXPECT_TRUE(sink.out == kAddressText.substr(0, kAddressText.find('\n') + 1) + expectedText);
    EXPECT_TRUE(sink.messages ==
                "orvelanth-db: lookup: 'zz': not a MAC address: unexpected character 'z'\n" +
                    messages);
}

// Past the addresses that the database's index answers one at a time the blocks are read into
// memory: the answers go on the same, for arguments and for lines typed one by one.
TEST_F(Stream, MoreAddressesThanTheIndexAnswersOneByOne)
{
    std::vector<std::string> lines;
    for (const std::string &line : Lines(kAddresses)) {
        if (!line.empty())
            lines.push_back(line);
    }
    const size_t count = 3 * VendorIndex::kQueriesBeforeLoad;
    Collected sink;
    std::string messages;
    {
        LookupStream stream(db.get(), StoredEncoding(db.get()), StreamOutput::Text, &sink, kStale);
        for (size_t k = 0; k < count; ++k) {
            ASSERT_TRUE(stream.LookUp(lines[k % lines.size()])) << stream.error();
            if (lines[k % lines.size()] == "zz")
                messages += "orvelanth-db: lookup: 'zz': not a MAC address: unexpected character "
                            "'z'\n";
        }
        stream.Flush();
        EXPECT_TRUE(stream.malformed());
    }
    std::string expected, rest;
    for (size_t k = 0; k < count / lines.size(); ++k)
        expected += kAddressText;
    for (size_t k = 0; k < count % lines.size(); ++k)
        rest += lines[k] + "\n";
    EXPECT_EQ(expected + Run(StreamOutput::Text, {rest}).out, sink.out);
    EXPECT_EQ(messages, sink.messages);

    // Typed: each line answered before the next is read.
    const std::string line = lines[0] + "\n";
    const std::string answer = kAddressText.substr(0, kAddressText.find('\n') + 1);
    Pieces typed(std::vector<std::string>(count, line), true);
    Collected terminal;
    typed.beforeRead = [&](size_t next) {
        EXPECT_EQ(next * answer.size(), terminal.flushed.size()) << "before line " << next + 1;
    };
    LookupStream stream(db.get(), StoredEncoding(db.get()), StreamOutput::Text, &terminal, kStale);
    ASSERT_TRUE(stream.Run(&typed)) << stream.error();
    stream.Flush();
    std::string answers;
    for (size_t k = 0; k < count; ++k)
        answers += answer;
    EXPECT_EQ(answers, terminal.out);
}

// lines of text, each with its line end (the last perhaps without).
std::vector<std::string> LinesWithEnds(const std::string &text)
{
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
        lines.push_back(text.substr(at, end - at));
        at = end;
    }
    return lines;
}

TEST_F(Stream, AnnotateAnswersEachTypedLineBeforeTheNext)
{
    std::vector<std::string> typed = LinesWithEnds(kText), answers = LinesWithEnds(kAnnotated);
    ASSERT_EQ(typed.size(), answers.size());
    Pieces source(typed, true);
    Collected sink;
    source.beforeRead = [&](size_t next) {
        std::string expected;
        for (size_t k = 0; k < next && k + 1 < answers.size(); ++k)
            expected += answers[k];
        EXPECT_EQ(expected, sink.flushed) << "before line " << next + 1;
    };
    LookupStream stream(db.get(), StoredEncoding(db.get()), StreamOutput::Annotate, &sink);
    ASSERT_TRUE(stream.Run(&source)) << stream.error();
    EXPECT_EQ(kAnnotated, sink.out);
}

// Each run reads its own source from its first line: nothing of one is carried into the next.
TEST_F(Stream, EachRunStartsAfresh)
{
    Collected sink;
    LookupStream stream(db.get(), StoredEncoding(db.get()), StreamOutput::Text, &sink, kStale);
    for (int run = 0; run < 2; ++run) {
        Pieces source({kAddresses});
        ASSERT_TRUE(stream.Run(&source)) << stream.error();
    }
    stream.Flush();
    EXPECT_EQ(kAddressText + kAddressText, sink.out);
    EXPECT_EQ(Malformed(4) + Malformed(4), sink.messages);
}

// Output that cannot be written ends the run with the sink's exception, also while the pool
// looks the next piece up; the stream then ends its threads.
TEST_F(Stream, AFailedWriteEndsTheRun)
{
    struct Refusing : OutputSink {
        void Write(std::string_view bytes) override
        {
            if (!bytes.empty() && ++writes > 3)
                throw std::runtime_error("no room");
        }
        void Message(std::string_view) override {}
        int writes = 0;
    };
    std::string addresses;
    for (int k = 0; k < 40000; ++k)
        addresses += kAddresses + "\n";
    for (StreamOutput output : {StreamOutput::Text, StreamOutput::Annotate}) {
        Refusing sink;
        LookupStream stream(db.get(), StoredEncoding(db.get()), output, &sink);
        Pieces source(Cut(addresses, 300007));
        EXPECT_THROW(stream.Run(&source), std::runtime_error);
    }
}

} // namespace
