#include <gmock/gmock.h>
#include <gen-cpp/OrvanePlugin.h>
#include <gen-cpp/OrvaneRenderer.h>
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
class Mock_renderer : public OrvaneRendererIf
{
public:
    MOCK_METHOD (void, drag_begin, (int32_t), (override));
    MOCK_METHOD (void, source_dragged, (int32_t, const Position&), (override));
    MOCK_METHOD (void, drag_end, (int32_t), (override));
    MOCK_METHOD (void, apply_source_diff, (const SourceDiff&), (override));
    MOCK_METHOD (void, set_source_subscribe_to_scene_updates, (bool), (override));
};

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
    std::shared_ptr<TMemoryBuffer> wire = std::make_shared<TMemoryBuffer>();
    std::shared_ptr<TBinaryProtocol> protocol = std::make_shared<TBinaryProtocol> (wire);
    std::shared_ptr<TMemoryBuffer> reply_wire = std::make_shared<TMemoryBuffer>();
    std::shared_ptr<TBinaryProtocol> reply = std::make_shared<TBinaryProtocol> (reply_wire);

    // Processes every message on the wire; returns what process() answered for each.
    std::vector<bool> deliver_to (apache::thrift::TProcessor& processor)
    {
        std::vector<bool> results;
        while (wire->available_read() > 0)
            results.push_back (processor.process (protocol, reply, nullptr));
        return results;
    }
};

std::string captured_output;
void capture_output (const char* message) { captured_output += message; }

// Writes a message header and a raw argument struct, as a misbehaving peer would.
void write_raw_message (TBinaryProtocol& protocol,
                        const std::string& name,
                        TMessageType type,
                        const std::function<void (TBinaryProtocol&)>& fields)
{
    protocol.writeMessageBegin (name, type, 0);
    protocol.writeStructBegin ("args");
    fields (protocol);
    protocol.writeFieldStop();
    protocol.writeStructEnd();
    protocol.writeMessageEnd();
}
} // namespace

TEST (Services, EveryOnewayCallLeavesAsOneFrameOfItsOwn)
{
    auto memory = std::make_shared<TMemoryBuffer>();
    auto framed = std::make_shared<TFramedTransport> (memory);
    OrvanePluginClient client (std::make_shared<TBinaryProtocol> (framed));

    client.post_error ("Channel claimed");
    const auto first_frame = memory->getBufferAsString();
    client.drag_end (5);
    const auto both_frames = memory->getBufferAsString();

    // Frame = 4-byte big-endian length + one message: version|T_ONEWAY, name, sequence id 0.
    auto memory_in = std::make_shared<TMemoryBuffer>();
    memory_in->write (reinterpret_cast<const uint8_t*> (first_frame.data()), static_cast<uint32_t> (first_frame.size()));
    const auto length = (uint32_t (uint8_t (first_frame[0])) << 24) | (uint32_t (uint8_t (first_frame[1])) << 16)
                        | (uint32_t (uint8_t (first_frame[2])) << 8) | uint8_t (first_frame[3]);
    EXPECT_EQ (length + 4, first_frame.size());
    EXPECT_GT (both_frames.size(), first_frame.size());

    TBinaryProtocol reader (std::make_shared<TFramedTransport> (memory_in));
    std::string name;
    TMessageType type;
    int32_t sequence_id = -1;
    reader.readMessageBegin (name, type, sequence_id);
    EXPECT_EQ (name, "post_error");
    EXPECT_EQ (type, apache::thrift::protocol::T_ONEWAY);
    EXPECT_EQ (sequence_id, 0);
    EXPECT_EQ (uint8_t (first_frame[4]), 0x80); // strict, versioned header
}

TEST (Services, RendererCallsReachTheHandlerThroughBothMaps)
{
    auto handler = std::make_shared<StrictMock<Mock_renderer>>();
    OrvaneRendererProcessor processor (handler);
    Memory_link link;
    OrvaneRendererClient client (link.protocol);

    Position moved;
    moved.x = 0.25;
    SourceDiff diff;
    diff.source_index = 7;
    diff.__set_gain (12);

    testing::InSequence order;
    EXPECT_CALL (*handler, drag_begin (3));
    EXPECT_CALL (*handler, source_dragged (3, Field (&Position::x, 0.25)));
    EXPECT_CALL (*handler, drag_end (3));
    EXPECT_CALL (*handler, apply_source_diff (diff));
    EXPECT_CALL (*handler, set_source_subscribe_to_scene_updates (false));

    client.drag_begin (3);
    client.source_dragged (3, moved);
    client.drag_end (3);
    client.apply_source_diff (diff);
    client.set_source_subscribe_to_scene_updates (false);
    EXPECT_THAT (link.deliver_to (processor), ElementsAre (true, true, true, true, true));
    EXPECT_EQ (link.reply_wire->available_read(), 0u) << "oneway calls are never answered";
}

TEST (Services, PluginCallsReachTheHandler)
{
    auto handler = std::make_shared<StrictMock<Mock_plugin>>();
    OrvanePluginProcessor processor (handler);
    Memory_link link;
    OrvanePluginClient client (link.protocol);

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

    client.post_error ("Channel claimed");
    client.post_set_source_channel_result (Set_source_channel_result::SUCCESS_CHANNEL_CLAIMED);
    client.post_source_states (sources);
    client.apply_source_diff (diff);
    client.drag_end (1);
    EXPECT_THAT (link.deliver_to (processor), ElementsAre (true, true, true, true, true));
}

TEST (Services, UnknownMethodsAreAnsweredWithAnException)
{
    auto handler = std::make_shared<StrictMock<Mock_renderer>>();
    OrvaneRendererProcessor processor (handler);
    Memory_link link;
    write_raw_message (*link.protocol, "nope", apache::thrift::protocol::T_ONEWAY, [] (TBinaryProtocol& p) {
        p.writeFieldBegin ("x", apache::thrift::protocol::T_I32, 1);
        p.writeI32 (1);
        p.writeFieldEnd();
    });
    EXPECT_THAT (link.deliver_to (processor), ElementsAre (true));

    std::string name;
    TMessageType type;
    int32_t sequence_id;
    link.reply->readMessageBegin (name, type, sequence_id);
    EXPECT_EQ (name, "nope");
    EXPECT_EQ (type, apache::thrift::protocol::T_EXCEPTION);
    apache::thrift::TApplicationException error;
    error.read (link.reply.get());
    EXPECT_EQ (error.getType(), apache::thrift::TApplicationException::UNKNOWN_METHOD);
    EXPECT_STREQ (error.what(), "Invalid method name: 'nope'");
}

TEST (Services, RepliesAndExceptionsFromPeersAreRefused)
{
    auto handler = std::make_shared<StrictMock<Mock_renderer>>();
    OrvaneRendererProcessor processor (handler);
    apache::thrift::GlobalOutput.setOutputFunction (capture_output);

    for (const auto type : { apache::thrift::protocol::T_REPLY, apache::thrift::protocol::T_EXCEPTION })
    {
        captured_output.clear();
        Memory_link link;
        write_raw_message (*link.protocol, "drag_end", type, [] (TBinaryProtocol& p) {
            p.writeFieldBegin ("channel", apache::thrift::protocol::T_I32, 1);
            p.writeI32 (1);
            p.writeFieldEnd();
        });
        EXPECT_FALSE (processor.process (link.protocol, link.reply, nullptr));
        EXPECT_EQ (captured_output, "received invalid message type " + std::to_string (type) + " from client");
    }
    apache::thrift::GlobalOutput.setOutputFunction (apache::thrift::TOutput::errorTimeWrapper);
}

TEST (Services, MissingWrongAndExtraArgumentsFallBackToDefaults)
{
    auto plugin = std::make_shared<StrictMock<Mock_plugin>>();
    OrvanePluginProcessor plugin_processor (plugin);
    auto renderer = std::make_shared<StrictMock<Mock_renderer>>();
    OrvaneRendererProcessor renderer_processor (renderer);

    Memory_link to_plugin;
    write_raw_message (*to_plugin.protocol, "post_set_source_channel_result", apache::thrift::protocol::T_ONEWAY,
                       [] (TBinaryProtocol&) {});
    write_raw_message (*to_plugin.protocol, "post_error", apache::thrift::protocol::T_ONEWAY, [] (TBinaryProtocol& p) {
        p.writeFieldBegin ("extra", apache::thrift::protocol::T_DOUBLE, 42);
        p.writeDouble (1.5);
        p.writeFieldEnd();
        p.writeFieldBegin ("message", apache::thrift::protocol::T_STRING, 1);
        p.writeString (std::string ("hello"));
        p.writeFieldEnd();
    });
    EXPECT_CALL (*plugin, post_set_source_channel_result (Set_source_channel_result::ERROR_CHANNEL_ALREADY_TAKEN));
    EXPECT_CALL (*plugin, post_error ("hello"));
    EXPECT_THAT (to_plugin.deliver_to (plugin_processor), ElementsAre (true, true));

    Memory_link to_renderer;
    write_raw_message (*to_renderer.protocol, "source_dragged", apache::thrift::protocol::T_ONEWAY, [] (TBinaryProtocol& p) {
        p.writeFieldBegin ("channel", apache::thrift::protocol::T_I32, 1);
        p.writeI32 (9);
        p.writeFieldEnd();
        p.writeFieldBegin ("new_position", apache::thrift::protocol::T_STRING, 2);
        p.writeString (std::string ("not a position"));
        p.writeFieldEnd();
    });
    EXPECT_CALL (*renderer, source_dragged (9, Position()));
    EXPECT_THAT (to_renderer.deliver_to (renderer_processor), ElementsAre (true));
}
