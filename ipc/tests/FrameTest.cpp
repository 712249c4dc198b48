/*
 * Checks the frame format and the JSON carried in it without a real pipe. Frames are built with
 * the encoder or by hand with header and concat, then fed through a MemoryStream, which can limit
 * how much a read returns and records the sizes asked for. That makes the chunking and the number
 * of consumed bytes testable along with the result. Framing failures come back as ok == false,
 * whereas encoding and parsing failures are exceptions.
 */
#include "IpcTestSupport.h"

#include <tesk/ipc/Frame.h>

#include <gtest/gtest.h>

#include <cstring>

namespace tesk::ipc {
namespace {

using nlohmann::json;
using test::MemoryStream;

// Builds a 12-byte header independently of encodeFrame, including invalid ones: magic at 0, type
// at 4, reserved bytes at 5 to 7, length at 8 to 11. magic must point to at least four bytes, as
// four are copied.
std::vector<std::uint8_t> header(std::uint8_t type, std::uint32_t length, const char* magic = "VXBP",
                                 std::uint8_t reserved = 0) {
    std::vector<std::uint8_t> h(12, 0);
    std::memcpy(h.data(), magic, 4);
    h[4] = type;
    h[5] = h[6] = h[7] = reserved;
    // Lowest byte first: 64 MiB, 0x04000000, is stored as 00 00 00 04.
    for (int i = 0; i < 4; ++i)
        h[8 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    return h;
}

std::vector<std::uint8_t> concat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(Frame, EncodesMagicTypeReservedAndLittleEndianLength) {
    const std::string text = "{\"a\":1}";
    const auto frame = encodeFrame(1, text.data(), text.size());
    ASSERT_EQ(frame.size(), 12 + text.size());
    EXPECT_EQ(std::string(frame.begin(), frame.begin() + 4), "VXBP");
    EXPECT_EQ(frame[4], 1);
    EXPECT_EQ(frame[5] | frame[6] | frame[7], 0);
    // The text has 7 bytes, so the length fits in the lowest byte and the other three stay zero.
    EXPECT_EQ(frame[8], text.size());
    EXPECT_EQ(frame[9] | frame[10] | frame[11], 0);
    EXPECT_EQ(std::string(frame.begin() + 12, frame.end()), text);

    // With size 0 the data pointer may be null, and the result is a bare header.
    const auto big = encodeFrame(2, nullptr, 0);
    EXPECT_EQ(big, header(2, 0));
}

TEST(Frame, HeaderChecksMagicTypeAndLength) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool ok;
    };
    const Case cases[] = {
        {"type 1", header(1, 5), true},
        {"type 2 is accepted", header(2, 5), true},
        {"type 0 is rejected", header(0, 5), false},
        {"type 3 is rejected", header(3, 5), false},
        {"type 255 is rejected", header(255, 5), false},
        {"bad magic", header(1, 5, "VXBQ"), false},
        {"magic in the wrong byte order", header(1, 5, "PBXV"), false},
        {"non-zero reserved bytes are not checked", header(1, 5, "VXBP", 0xAB), true},
        {"exactly 64 MiB", header(1, kMaxFramePayload), true},
        {"64 MiB + 1", header(1, kMaxFramePayload + 1), false},
        {"4 GiB - 1", header(1, 0xFFFFFFFFu), false},
    };
    for (const Case& c : cases) {
        const FrameHeader h = parseFrameHeader(c.bytes.data());
        EXPECT_EQ(h.ok, c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(h.type, c.bytes[4]) << c.what;
            // Reassembles the length from the bytes. The top byte is widened to unsigned first,
            // since shifting it by 24 as an int could run into the sign bit.
            EXPECT_EQ(h.length,
                      c.bytes[8] | c.bytes[9] << 8 | c.bytes[10] << 16 | std::uint32_t(c.bytes[11]) << 24)
                << c.what;
        }
    }
}

TEST(Frame, HeaderArrivingInPiecesIsAssembled) {
    // The stream gives 5 bytes on the first read and 7 on the second, so the 12-byte header takes
    // two reads.
    MemoryStream pipe(concat(header(1, 2), test::bytesOf("{}")), {5, 7});
    const FrameReadResult r = readFrame(pipe);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.type, 1);
    EXPECT_EQ(std::string(r.payload.begin(), r.payload.end()), "{}");
    // 12 asked for, 5 came; then the 7 still missing.
    ASSERT_GE(pipe.readRequests.size(), 2u);
    EXPECT_EQ(pipe.readRequests[0], 12u);
    EXPECT_EQ(pipe.readRequests[1], 7u);
}

TEST(Frame, TypeTwoIsCarriedToTheCaller) {
    MemoryStream pipe(concat(header(2, 4), test::bytesOf("null")));
    const FrameReadResult r = readFrame(pipe);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.type, 2);
    EXPECT_EQ(parseJsonPayload(r.payload), json(nullptr));
}

TEST(Frame, RejectedHeaderReadsNothingFurther) {
    for (const auto& bad :
         {header(0, 4), header(3, 4), header(1, 4, "XXXX"), header(1, kMaxFramePayload + 1)}) {
        // The 64 extra bytes would be there to read; exactly 12 consumed shows that the header was
        // judged before any payload was touched.
        MemoryStream pipe(concat(bad, std::vector<std::uint8_t>(64, '0')));
        const FrameReadResult r = readFrame(pipe);
        EXPECT_FALSE(r.ok);
        // The rejected headers carry type 1 or 3, so a 0 here means the type is not passed on.
        EXPECT_EQ(r.type, 0);
        EXPECT_TRUE(r.payload.empty());
        EXPECT_EQ(pipe.consumed(), 12u);
    }
}

TEST(Frame, PayloadOfExactly64MiBIsRead) {
    std::vector<std::uint8_t> data = header(1, kMaxFramePayload);
    // Pads the data with spaces to the full limit; the payload is never parsed, so its content
    // does not matter.
    data.resize(12 + kMaxFramePayload, ' ');
    MemoryStream pipe(std::move(data));
    const FrameReadResult r = readFrame(pipe);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.payload.size(), kMaxFramePayload);
    EXPECT_EQ(pipe.readRequests.size(), 1u + 64u); // the header, then 64 calls of 1 MiB
}

TEST(Frame, EmptyPayloadIsAFrameButNotJson) {
    MemoryStream pipe(header(1, 0));
    const FrameReadResult r = readFrame(pipe);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.payload.empty());
    EXPECT_THROW(parseJsonPayload(r.payload), json::parse_error);
}

TEST(Frame, TruncatedFramesFail) {
    const auto h = header(1, 2);
    // 7 of the 12 header bytes, then the end of the data.
    MemoryStream shortHeader(std::vector<std::uint8_t>(h.begin(), h.begin() + 7));
    EXPECT_FALSE(readFrame(shortHeader).ok);

    // The header promises 10 bytes and 5 follow; the partial payload must not reach the caller.
    MemoryStream shortPayload(concat(header(1, 10), test::bytesOf("{\"a\":")));
    const FrameReadResult r = readFrame(shortPayload);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.payload.empty());

    // An end before the first byte is reported the same way as a cut-off frame.
    MemoryStream nothing({});
    EXPECT_FALSE(readFrame(nothing).ok);
}

TEST(Frame, ThreeMiBMovesInOneMiBCalls) {
    const std::string text(3 * 1024 * 1024 - 2, 'x');
    const auto frame = encodeJsonFrame(json(text)); // the quotes make it 3 MiB exactly
    ASSERT_EQ(frame.size(), 3u * 1024 * 1024 + 12);

    MemoryStream out({});
    ASSERT_TRUE(writeAll(out, frame.data(), frame.size()));
    // The writer splits the whole frame, header included, so 3 MiB + 12 bytes leave a last call of
    // 12. The reader takes the header first and then exactly three chunks.
    EXPECT_EQ(out.writeCalls, (std::vector<std::size_t>{kPipeChunkSize, kPipeChunkSize, kPipeChunkSize, 12}));
    EXPECT_EQ(out.written, frame);

    MemoryStream in(frame);
    const FrameReadResult r = readFrame(in);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(in.readRequests,
              (std::vector<std::size_t>{12, kPipeChunkSize, kPipeChunkSize, kPipeChunkSize}));
    EXPECT_EQ(parseJsonPayload(r.payload), json(text));

    // A pipe that hands out less per call only means more calls, never more than 1 MiB asked.
    MemoryStream trickle(frame, std::vector<std::size_t>(64, 300000));
    // At 300000 bytes a call, the 3145728-byte payload needs at least eleven reads.
    const FrameReadResult t = readFrame(trickle);
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(t.payload, r.payload);
    for (std::size_t asked : trickle.readRequests)
        EXPECT_LE(asked, kPipeChunkSize);
}

TEST(Frame, JsonIsCompactSortedAndRawUtf8) {
    json value = {{"zeta", 1}, {"alpha", {{"b", true}, {"a", nullptr}}}, {"名称", "岚舟胶囊"}};
    const auto frame = encodeJsonFrame(value);
    EXPECT_EQ(frame[4], 1);
    const std::string text(frame.begin() + 12, frame.end());
    // Keys come out in byte order, not in the order they were given; the Chinese key is last
    // because its UTF-8 bytes are above the ASCII range.
    EXPECT_EQ(text, "{\"alpha\":{\"a\":null,\"b\":true},\"zeta\":1,\"名称\":\"岚舟胶囊\"}");
    EXPECT_EQ(text.find("\\u"), std::string::npos);
}

TEST(Frame, InvalidUtf8IsRefusedBeforeAnythingIsProduced) {
    EXPECT_THROW(encodeJsonFrame(json{{"s", std::string("ab\xFF")}}), json::type_error);
    // 0xE5 opens a three-byte character, of which two bytes are present.
    EXPECT_THROW(encodeJsonFrame(json(std::string("\xE5\xB2"))), json::type_error); // cut-off character
}

TEST(Frame, MessageAboveTheFrameLimitIsRefused) {
    // The two quotes bring the payload to the limit plus 2 bytes.
    EXPECT_THROW(encodeJsonFrame(json(std::string(kMaxFramePayload, 'x'))), std::length_error);
}

TEST(Frame, PayloadParsingIsStrict) {
    const auto parse = [](const std::string& text) { return parseJsonPayload(test::bytesOf(text)); };
    EXPECT_EQ(parse(" {\"a\":1} \r\n\t"), (json{{"a", 1}}));
    EXPECT_EQ(parse("\"岚舟\""), json("岚舟"));
    // Covers trailing text, a second value, comments, cut-off and empty input, a trailing comma
    // and bad UTF-8; C0 AF is an overlong form of '/'.
    for (const char* bad : {"{\"a\":1} x", "{\"a\":1}{}", "/* c */ {}", "{} // c", "{\"a\":", "", "\"\xFF\"",
                            "\"\xC0\xAF\"", "{\"a\":1,}"}) {
        EXPECT_THROW(parse(bad), json::parse_error) << bad;
    }
}

TEST(Frame, NestingDepthIsBounded) {
    // A depth of 3 gives "[[[]]]", which is valid JSON, so depth is the one reason to refuse it.
    const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_NO_THROW(parseJsonPayload(test::bytesOf(nested(kMaxJsonDepth))));
    // The library's parse_error does not derive from std::runtime_error, so this type shows that
    // the depth check refused the text and not the parser.
    EXPECT_THROW(parseJsonPayload(test::bytesOf(nested(kMaxJsonDepth + 1))), std::runtime_error);
    // Brackets inside strings, escaped quotes included, are text and do not count.
    const std::string inString = "[\"\\\"" + std::string(5000, '[') + "\"]";
    EXPECT_NO_THROW(parseJsonPayload(test::bytesOf(inString)));
    // Millions of brackets are refused without building anything.
    EXPECT_THROW(parseJsonPayload(test::bytesOf(std::string(8 * 1024 * 1024, '['))), std::runtime_error);
}

} // namespace
} // namespace tesk::ipc
