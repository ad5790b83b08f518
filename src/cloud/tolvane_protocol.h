#pragma once
// The binary protocol of the cloud service's replies, with the limits a reply from the network
// needs: texts and containers no valid reply comes near, a text's bytes taken as they arrive
// (a length field alone never makes the client allocate), and type bytes outside the wire's
// types refused as a protocol error before they become a type value.

#include <thrift/protocol/TBinaryProtocol.h>

#include <cstdint>
#include <memory>

// A method name of the service is a few dozen characters.
inline constexpr int32_t kTolvaneNameLimit = 256;
// A reply text is a JSON document of a few kilobytes; model lists stay well below this.
inline constexpr int32_t kTolvaneStringLimit = 64 * 1024 * 1024;
// The service's records hold no containers; skipped unknown fields may, but never this many.
inline constexpr int32_t kTolvaneContainerLimit = 1 << 20;
// A text's bytes are read and kept in pieces of this size.
inline constexpr uint32_t kTolvaneReadPiece = 64 * 1024;

class TolvaneBinaryProtocol : public apache::thrift::protocol::TBinaryProtocol {
public:
    explicit TolvaneBinaryProtocol(std::shared_ptr<apache::thrift::transport::TTransport> transport);

    // The wire's type for a type byte; throws TProtocolException INVALID_DATA for any other byte.
    static apache::thrift::protocol::TType WireType(int8_t byte);

    uint32_t readMessageBegin_virt(std::string& name, apache::thrift::protocol::TMessageType& type,
                                   int32_t& sequenceId) override;
    uint32_t readFieldBegin_virt(std::string& name, apache::thrift::protocol::TType& type,
                                 int16_t& id) override;
    uint32_t readMapBegin_virt(apache::thrift::protocol::TType& keyType,
                               apache::thrift::protocol::TType& valueType, uint32_t& size) override;
    uint32_t readListBegin_virt(apache::thrift::protocol::TType& elementType, uint32_t& size) override;
    uint32_t readSetBegin_virt(apache::thrift::protocol::TType& elementType, uint32_t& size) override;
    uint32_t readString_virt(std::string& text) override;
    uint32_t readBinary_virt(std::string& bytes) override;
    // Skipping goes through the checked reads above.
    uint32_t skip_virt(apache::thrift::protocol::TType type) override;

private:
    uint32_t ReadBody(std::string& text, int32_t size, int32_t limit);
    uint32_t ReadSize(uint32_t& size);
};
