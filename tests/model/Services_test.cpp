/*
 * Exercises the generated clients and processors of the two oneway services without a network. A
 * client, a raw message writer or hand-built byte strings put messages into a memory buffer; a
 * processor then reads them and calls a strict mock, which fails on any call not expected. The
 * golden frames are built by small byte helpers that do not use the library's protocol, so client
 * output and processor input are both checked against an independent form. The remaining cases
 * cover unknown methods, refused message types and arguments that are missing or of the wrong
 * type.
 */
#include <cstdint>
#include <cstring>
#include <functional>

#include <gen-cpp/OrvanePlugin.h>
#include <gen-cpp/OrvaneRenderer.h>
#include <gmock/gmock.h>
#include <thrift/TOutput.h>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

using namespace zk::orvane::model;
using apache::thrift::protocol::TBinaryProtocol;
using apache::thrift::protocol::TMessageType;
using apache::thrift::transport::TFramedTransport;
using apache::thrift::transport::TMemoryBuffer;
using testing::_;
using testing::ElementsAre;
using testing::Field;
using testing::StrictMock;

namespace
{
// Handler behind an OrvaneRendererProcessor. The tests wrap it in StrictMock, so an unexpected
// call fails the test and a mock without expectations proves that nothing was dispatched.
class Mock_renderer : public OrvaneRendererIf
{
public:
    MOCK_METHOD (void, drag_begin, (int32_t), (override));
    MOCK_METHOD (void, source_dragged, (int32_t, const Position&), (override));
    MOCK_METHOD (void, drag_end, (int32_t), (override));
    MOCK_METHOD (void, apply_source_diff, (const SourceDiff&), (override));
    MOCK_METHOD (void, set_source_subscribe_to_scene_updates, (bool), (override));
};

// Handler behind an OrvanePluginProcessor, used with StrictMock in the same way.
class Mock_plugin : public OrvanePluginIf
{
public:
    MOCK_METHOD (void, drag_begin, (int32_t), (override));
    MOCK_METHOD (void, source_dragged, (int32_t, const Position&), (override));
    MOCK_METHOD (void, drag_end, (int32_t), (override));
    MOCK_METHOD (void, post_error, (const std::string&), (override));
    MOCK_METHOD (void, post_set_source_channel_result, (Set_source_channel_result::type), (override));
    MOCK_METHOD (void, post_source_states, (const std::vector<Source>&), (override));
    MOCK_METHOD (void, apply_source_diff, (const SourceDiff&), (override));
};

// One end of an in-memory link: calls written by a client, read back by a processor.
struct Memory_link
{
    // Members are initialised in declaration order and each protocol is built on its buffer, so a
    // buffer must stay declared before its protocol.
    std::shared_ptr<TMemoryBuffer> wire = std::make_shared<TMemoryBuffer>();
    std::shared_ptr<TBinaryProtocol> protocol = std::make_shared<TBinaryProtocol> (wire);
    std::shared_ptr<TMemoryBuffer> reply_wire = std::make_shared<TMemoryBuffer>();
    std::shared_ptr<TBinaryProtocol> reply = std::make_shared<TBinaryProtocol> (reply_wire);

    // Processes every message on the wire; returns what process() answered for each.
    std::vector<bool> deliver_to (apache::thrift::TProcessor& processor)
    {
        std::vector<bool> results;
        // Each process() call has to consume some bytes or this loop would not end. A false answer
        // is recorded and does not stop it. The number of results is therefore the number of
        // messages found, which the tests compare along with the values.
        while (wire->available_read() > 0)
            results.push_back (processor.process (protocol, reply, nullptr));
        return results;
    }
};

// The library's output hook is a plain function pointer and cannot carry state, so the text goes
// to a variable at file level. Text is appended, so a test must clear it before each use.
std::string captured_output;
void capture_output (const char* message)
{
    captured_output += message;
}

// Writes a message header and a raw argument struct, as a misbehaving peer would.
void write_raw_message (TBinaryProtocol& protocol,
                        const std::string& name,
                        TMessageType type,
                        const std::function<void (TBinaryProtocol&)>& fields)
{
    protocol.writeMessageBegin (name, type, 0);
    protocol.writeStructBegin ("args");
    // The caller writes only the fields. The stop marker follows here, so an empty callback yields
    // a valid argument struct with no arguments.
    fields (protocol);
    protocol.writeFieldStop();
    protocol.writeStructEnd();
    protocol.writeMessageEnd();
}
} // namespace

TEST (Services, every_oneway_call_leaves_as_one_frame_of_its_own)
{
    auto memory = std::make_shared<TMemoryBuffer>();
    // The framed transport holds written bytes back until it is flushed, and only then passes
    // length and message on to memory.
    auto framed = std::make_shared<TFramedTransport> (memory);
    OrvanePluginClient client (std::make_shared<TBinaryProtocol> (framed));

    client.post_error ("Channel claimed");
    // Bytes being here already shows that the call flushed by itself, without waiting for a second
    // call to push it out.
    const auto first_frame = memory->getBufferAsString();
    client.drag_end (5);
    const auto both_frames = memory->getBufferAsString();

    // Frame = 4-byte big-endian length + one message: version|T_ONEWAY, name, sequence id 0.
    auto memory_in = std::make_shared<TMemoryBuffer>();
    // The frame is copied into a buffer of its own, so the reader below sees this one message and
    // not the drag_end frame behind it.
    memory_in->write (reinterpret_cast<const uint8_t*> (first_frame.data()),
                      static_cast<uint32_t> (first_frame.size()));
    // Each char is made unsigned before widening, since a negative char would fill the upper bits
    // with ones. Here the message takes 4 bytes of version and type, 14 of name, 4 of sequence id,
    // 3 of field header, 19 of text and 1 stop, so the length is 45 and the frame 49 bytes.
    const auto length = (uint32_t (uint8_t (first_frame[0])) << 24) | (uint32_t (uint8_t (first_frame[1])) << 16) |
                        (uint32_t (uint8_t (first_frame[2])) << 8) | uint8_t (first_frame[3]);
    EXPECT_EQ (length + 4, first_frame.size());
    EXPECT_GT (both_frames.size(), first_frame.size());

    TBinaryProtocol reader (std::make_shared<TFramedTransport> (memory_in));
    std::string name;
    TMessageType type;
    // Starts at -1 so that the 0 checked below must have come from the wire.
    int32_t sequence_id = -1;
    reader.readMessageBegin (name, type, sequence_id);
    EXPECT_EQ (name, "post_error");
    EXPECT_EQ (type, apache::thrift::protocol::T_ONEWAY);
    EXPECT_EQ (sequence_id, 0);
    // Index 4 is the first byte after the length prefix.
    EXPECT_EQ (uint8_t (first_frame[4]), 0x80); // strict, versioned header
}

namespace
{
// Frames as the wire carries them, written out by hand from the field ids and types of the
// interface, so that a drift of the interface (an id, a type, an order) shows here.
using Wire_bytes = std::string;
// Two bytes, high byte first, as the binary protocol sends integers: 9 becomes 00 09. The mask
// makes negative values come out in two's complement.
Wire_bytes i16 (int v)
{
    return {char ((v >> 8) & 0xFF), char (v & 0xFF)};
}
// Four bytes, high byte first. The wide parameter takes a string size without narrowing at the
// call, but only the low 32 bits are written.
Wire_bytes i32 (std::int64_t v)
{
    return {char ((v >> 24) & 0xFF), char ((v >> 16) & 0xFF), char ((v >> 8) & 0xFF), char (v & 0xFF)};
}
// A field header: field (t_i16, 9) gives 06 00 09. The value must follow directly.
Wire_bytes field (int type, int id)
{
    return Wire_bytes (1, char (type)) + i16 (id);
}
// A string value is its byte count and then the bytes, with no terminator: "nope" would be 00 00
// 00 04 and four letters.
Wire_bytes text (const std::string& s)
{
    return i32 (static_cast<std::int64_t> (s.size())) + s;
}
Wire_bytes f64 (double v)
{
    std::uint64_t bits = 0;
    // Copying the object representation gives the bit pattern; a cast to an integer would convert
    // the number instead.
    std::memcpy (&bits, &v, sizeof (bits));
    Wire_bytes out;
    // Shifting from the top byte down fixes the order whatever the byte order of the host. 0.25
    // has the bits 3FD0000000000000 and becomes 3F D0 followed by six zero bytes.
    for (int shift = 56; shift >= 0; shift -= 8)
        out += char ((bits >> shift) & 0xFF);
    return out;
}
// Type codes of the binary protocol, kept as plain numbers so that the expected bytes do not
// depend on the library's own constants.
constexpr int t_bool = 2, t_double = 4, t_i16 = 6, t_i32 = 8, t_string = 11, t_struct = 12;
// Built by count, because a string made from the literal "\0" would end at the NUL and be empty.
const Wire_bytes stop (1, '\0');

// A oneway call, strict binary protocol, sequence id 0.
Wire_bytes oneway_call (const std::string& name, const Wire_bytes& arguments)
{
    // The explicit length is needed because the literal contains a NUL, at which the string would
    // otherwise end after two bytes. 80 01 is the protocol version and 04 the oneway message type.
    // The final stop closes the argument struct; a struct passed as an argument brings its own.
    return Wire_bytes ("\x80\x01\x00\x04", 4) + text (name) + i32 (0) + arguments + stop;
}

// One expected message; call is the label printed when a comparison fails.
struct Golden_frame
{
    const char* call;
    Wire_bytes bytes;
};

// Renderer calls: drag_begin (3), source_dragged (3, x = 0.25), drag_end (3),
// apply_source_diff (source 7, gain 12), set_source_subscribe_to_scene_updates (false).
std::vector<Golden_frame> renderer_frames()
{
    // All three coordinates are written, zeros included, because the fields of Position are not
    // optional.
    const Wire_bytes position =
        field (t_double, 1) + f64 (0.25) + field (t_double, 2) + f64 (0.0) + field (t_double, 3) + f64 (0.0) + stop;
    // Only the set gain (id 5) and the required index (id 9) appear, in ascending id order. The
    // frame does not mention the other fields of the diff.
    const Wire_bytes diff = field (t_i16, 5) + i16 (12) + field (t_i16, 9) + i16 (7) + stop;
    return {
        {"drag_begin", oneway_call ("drag_begin", field (t_i32, 1) + i32 (3))},
        {"source_dragged", oneway_call ("source_dragged", field (t_i32, 1) + i32 (3) + field (t_struct, 2) + position)},
        {"drag_end", oneway_call ("drag_end", field (t_i32, 1) + i32 (3))},
        {"apply_source_diff", oneway_call ("apply_source_diff", field (t_struct, 1) + diff)},
        {"set_source_subscribe_to_scene_updates",
         oneway_call ("set_source_subscribe_to_scene_updates", field (t_bool, 1) + Wire_bytes (1, '\0'))},
    };
}

std::string hex (const Wire_bytes& bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (const auto c : bytes)
    {
        // A negative char would stay negative after the shift and index before the table. As an
        // unsigned byte, 0x80 gives the digits 8 and 0.
        const auto b = static_cast<std::uint8_t> (c);
        out += {digits[b >> 4], digits[b & 15], ' '};
    }
    return out;
}
} // namespace

TEST (Services, the_renderer_client_writes_the_golden_frames)
{
    auto wire = std::make_shared<TMemoryBuffer>();
    // The protocol sits directly on the memory buffer with no framed transport, so the bytes carry
    // no length prefix and match oneway_call as it stands.
    OrvaneRendererClient client (std::make_shared<TBinaryProtocol> (wire));
    Position moved;
    moved.x = 0.25;
    SourceDiff diff;
    diff.source_index = 7;
    diff.__set_gain (12);
    // The order and the values must match renderer_frames(), since the two lists are compared
    // index by index.
    const std::vector<std::function<void()>> calls{
        [&] { client.drag_begin (3); },
        [&] { client.source_dragged (3, moved); },
        [&] { client.drag_end (3); },
        [&] { client.apply_source_diff (diff); },
        [&] { client.set_source_subscribe_to_scene_updates (false); },
    };
    const auto frames = renderer_frames();
    // Must be an ASSERT: with lists of unequal length the loop could read past the end of frames.
    ASSERT_EQ (calls.size(), frames.size());
    for (std::size_t i = 0; i < calls.size(); ++i)
    {
        // Without this the buffer would still hold the earlier calls, and each comparison after
        // the first would fail.
        wire->resetBuffer();
        calls[i]();
        const auto written = wire->getBufferAsString();
        // Compared as hex text so that a failure shows readable bytes and not raw control
        // characters.
        EXPECT_EQ (hex (written), hex (frames[i].bytes)) << frames[i].call;
    }
}

TEST (Services, golden_renderer_frames_reach_the_handler)
{
    auto handler = std::make_shared<StrictMock<Mock_renderer>>();
    OrvaneRendererProcessor processor (handler);
    Memory_link link;

    SourceDiff diff;
    diff.source_index = 7;
    diff.__set_gain (12);

    // Expectations made while this object lives must be met in the order written, so it has to
    // come before them.
    testing::InSequence order;
    EXPECT_CALL (*handler, drag_begin (3));
    EXPECT_CALL (*handler, source_dragged (3, Field (&Position::x, 0.25)));
    EXPECT_CALL (*handler, drag_end (3));
    // Diffs compare with their optional flags, so a processor that set one more field would not
    // match.
    EXPECT_CALL (*handler, apply_source_diff (diff));
    EXPECT_CALL (*handler, set_source_subscribe_to_scene_updates (false));

    // The frames lie back to back with nothing between them. If the processor read one argument
    // struct too short or too long, the next header would be misread and the results below would
    // change.
    for (const auto& frame : renderer_frames())
        link.wire->write (reinterpret_cast<const uint8_t*> (frame.bytes.data()),
                          static_cast<uint32_t> (frame.bytes.size()));
    EXPECT_THAT (link.deliver_to (processor), ElementsAre (true, true, true, true, true));
    EXPECT_EQ (link.reply_wire->available_read(), 0u) << "oneway calls are never answered";
}

TEST (Services, golden_plugin_frames_reach_the_handler)
{
    auto handler = std::make_shared<StrictMock<Mock_plugin>>();
    OrvanePluginProcessor processor (handler);
    Memory_link link;

    testing::InSequence order;
    EXPECT_CALL (*handler, post_error ("Channel claimed"));
    EXPECT_CALL (*handler, post_set_source_channel_result (Set_source_channel_result::SUCCESS_CHANNEL_CLAIMED));
    EXPECT_CALL (*handler, drag_end (1));

    // Enums travel as i32, so the result SUCCESS_CHANNEL_CLAIMED is the value 1 here.
    const Wire_bytes frames = oneway_call ("post_error", field (t_string, 1) + text ("Channel claimed")) +
                              oneway_call ("post_set_source_channel_result", field (t_i32, 1) + i32 (1)) +
                              oneway_call ("drag_end", field (t_i32, 1) + i32 (1));
    link.wire->write (reinterpret_cast<const uint8_t*> (frames.data()), static_cast<uint32_t> (frames.size()));
    EXPECT_THAT (link.deliver_to (processor), ElementsAre (true, true, true));
}

TEST (Services, plugin_calls_reach_the_handler)
{
    auto handler = std::make_shared<StrictMock<Mock_plugin>>();
    OrvanePluginProcessor processor (handler);
    Memory_link link;
    // The client writes through the same protocol object from which the processor reads, so the
    // link serves both ends.
    OrvanePluginClient client (link.protocol);

    // One source stays at its defaults and one has a name, so a mix-up of the list's order would
    // break the equality.
    std::vector<Source> sources (2);
    sources[1].name = "Pad";
    SourceDiff diff;
    diff.source_index = 1;

    testing::InSequence order;
    EXPECT_CALL (*handler, post_error ("Channel claimed"));
    EXPECT_CALL (*handler, post_set_source_channel_result (Set_source_channel_result::SUCCESS_CHANNEL_CLAIMED));
    EXPECT_CALL (*handler, post_source_states (sources));
    EXPECT_CALL (*handler, apply_source_diff (diff));
    EXPECT_CALL (*handler, drag_end (1));

    // These calls only fill the buffer. The handler sees nothing until deliver_to runs, in the
    // order of the expectations above.
    client.post_error ("Channel claimed");
    client.post_set_source_channel_result (Set_source_channel_result::SUCCESS_CHANNEL_CLAIMED);
    client.post_source_states (sources);
    client.apply_source_diff (diff);
    client.drag_end (1);
    EXPECT_THAT (link.deliver_to (processor), ElementsAre (true, true, true, true, true));
}

TEST (Services, unknown_methods_are_answered_with_an_exception)
{
    auto handler = std::make_shared<StrictMock<Mock_renderer>>();
    OrvaneRendererProcessor processor (handler);
    Memory_link link;
    write_raw_message (*link.protocol,
                       "nope",
                       apache::thrift::protocol::T_ONEWAY,
                       [] (TBinaryProtocol& p)
                       {
                           p.writeFieldBegin ("x", apache::thrift::protocol::T_I32, 1);
                           p.writeI32 (1);
                           p.writeFieldEnd();
                       });
    // A single true means that the whole message, including its unknown argument, was consumed and
    // that the processor is ready for the next one.
    EXPECT_THAT (link.deliver_to (processor), ElementsAre (true));

    std::string name;
    TMessageType type;
    int32_t sequence_id;
    // The answer is written even though the message was marked oneway, so it has to be read from
    // the reply side of the link.
    link.reply->readMessageBegin (name, type, sequence_id);
    EXPECT_EQ (name, "nope");
    EXPECT_EQ (type, apache::thrift::protocol::T_EXCEPTION);
    apache::thrift::TApplicationException error;
    error.read (link.reply.get());
    EXPECT_EQ (error.getType(), apache::thrift::TApplicationException::UNKNOWN_METHOD);
    EXPECT_STREQ (error.what(), "Invalid method name: 'nope'");
}

TEST (Services, replies_and_exceptions_from_peers_are_refused)
{
    auto handler = std::make_shared<StrictMock<Mock_renderer>>();
    OrvaneRendererProcessor processor (handler);
    // The processor reports refused messages through this process-wide hook, so it is redirected
    // for the length of the test.
    apache::thrift::GlobalOutput.setOutputFunction (capture_output);

    for (const auto type : {apache::thrift::protocol::T_REPLY, apache::thrift::protocol::T_EXCEPTION})
    {
        captured_output.clear();
        // A fresh link per type, since a refused message leaves its arguments unread in the
        // buffer.
        Memory_link link;
        write_raw_message (*link.protocol,
                           "drag_end",
                           type,
                           [] (TBinaryProtocol& p)
                           {
                               p.writeFieldBegin ("channel", apache::thrift::protocol::T_I32, 1);
                               p.writeI32 (1);
                               p.writeFieldEnd();
                           });
        // process() is called once directly. deliver_to would go on and take the unread arguments
        // for another message header.
        EXPECT_FALSE (processor.process (link.protocol, link.reply, nullptr));
        EXPECT_EQ (captured_output, "received invalid message type " + std::to_string (type) + " from client");
    }
    // Puts the library's default output back; otherwise messages from later tests would vanish
    // into captured_output.
    apache::thrift::GlobalOutput.setOutputFunction (apache::thrift::TOutput::errorTimeWrapper);
}

TEST (Services, missing_wrong_and_extra_arguments_fall_back_to_defaults)
{
    auto plugin = std::make_shared<StrictMock<Mock_plugin>>();
    OrvanePluginProcessor plugin_processor (plugin);
    auto renderer = std::make_shared<StrictMock<Mock_renderer>>();
    OrvaneRendererProcessor renderer_processor (renderer);

    Memory_link to_plugin;
    // With no argument on the wire the result keeps its initial value, which reads as
    // ERROR_CHANNEL_ALREADY_TAKEN.
    write_raw_message (*to_plugin.protocol,
                       "post_set_source_channel_result",
                       apache::thrift::protocol::T_ONEWAY,
                       [] (TBinaryProtocol&) {});
    write_raw_message (*to_plugin.protocol,
                       "post_error",
                       apache::thrift::protocol::T_ONEWAY,
                       [] (TBinaryProtocol& p)
                       {
                           // The binary protocol sends type and id but not the name, so it is id
                           // 42 that is unknown here. The double is skipped by its type, and the
                           // message behind it is still found.
                           p.writeFieldBegin ("extra", apache::thrift::protocol::T_DOUBLE, 42);
                           p.writeDouble (1.5);
                           p.writeFieldEnd();
                           p.writeFieldBegin ("message", apache::thrift::protocol::T_STRING, 1);
                           p.writeString (std::string ("hello"));
                           p.writeFieldEnd();
                       });
    // Set after the messages were written but before delivery, which is when the handler is
    // called. No sequence is in force here, so the order of these two calls is not checked.
    EXPECT_CALL (*plugin, post_set_source_channel_result (Set_source_channel_result::ERROR_CHANNEL_ALREADY_TAKEN));
    EXPECT_CALL (*plugin, post_error ("hello"));
    EXPECT_THAT (to_plugin.deliver_to (plugin_processor), ElementsAre (true, true));

    Memory_link to_renderer;
    write_raw_message (*to_renderer.protocol,
                       "source_dragged",
                       apache::thrift::protocol::T_ONEWAY,
                       [] (TBinaryProtocol& p)
                       {
                           p.writeFieldBegin ("channel", apache::thrift::protocol::T_I32, 1);
                           p.writeI32 (9);
                           p.writeFieldEnd();
                           // Id 2 is right but the type is not a struct, so the value is skipped.
                           // The channel read before it is kept.
                           p.writeFieldBegin ("new_position", apache::thrift::protocol::T_STRING, 2);
                           p.writeString (std::string ("not a position"));
                           p.writeFieldEnd();
                       });
    // The call is still made, with a default position, and not dropped because one argument was
    // unusable.
    EXPECT_CALL (*renderer, source_dragged (9, Position()));
    EXPECT_THAT (to_renderer.deliver_to (renderer_processor), ElementsAre (true));
}
