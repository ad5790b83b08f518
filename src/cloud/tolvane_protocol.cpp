#include "cloud/tolvane_protocol.h"

#include <thrift/protocol/TProtocolException.h>

#include <algorithm>

using apache::thrift::protocol::TMessageType;
using apache::thrift::protocol::TProtocolException;
using apache::thrift::protocol::TType;

TolvaneBinaryProtocol::TolvaneBinaryProtocol(std::shared_ptr<apache::thrift::transport::TTransport> transport)
    : apache::thrift::protocol::TBinaryProtocol(std::move(transport), kTolvaneStringLimit,
                                                kTolvaneContainerLimit, false, true) {}

TType TolvaneBinaryProtocol::WireType(int8_t byte) {
    switch (byte) {
        case apache::thrift::protocol::T_BOOL:
        case apache::thrift::protocol::T_BYTE:
        case apache::thrift::protocol::T_DOUBLE:
        case apache::thrift::protocol::T_I16:
        case apache::thrift::protocol::T_I32:
        case apache::thrift::protocol::T_I64:
        case apache::thrift::protocol::T_STRING:
        case apache::thrift::protocol::T_STRUCT:
        case apache::thrift::protocol::T_MAP:
        case apache::thrift::protocol::T_SET:
        case apache::thrift::protocol::T_LIST:
            return static_cast<TType>(byte);
        default:
            throw TProtocolException(TProtocolException::INVALID_DATA,
                                     "unknown type byte " + std::to_string(byte));
    }
}

uint32_t TolvaneBinaryProtocol::readMessageBegin_virt(std::string& name, TMessageType& type,
                                                      int32_t& sequenceId) {
    int32_t head = 0;
    uint32_t read = readI32(head);
    int8_t typeByte = 0;
    if (head < 0) {
        if ((head & VERSION_MASK) != VERSION_1)
            throw TProtocolException(TProtocolException::BAD_VERSION, "Bad version identifier");
        typeByte = static_cast<int8_t>(head & 0xFF);
        int32_t size = 0;
        read += readI32(size);
        read += ReadBody(name, size, kTolvaneNameLimit);
    } else {
        // The older form without a version word: the name's length comes first.
        read += ReadBody(name, head, kTolvaneNameLimit);
        read += readByte(typeByte);
    }
    if (typeByte < apache::thrift::protocol::T_CALL || typeByte > apache::thrift::protocol::T_ONEWAY)
        throw TProtocolException(TProtocolException::INVALID_DATA, "unknown message type");
    type = static_cast<TMessageType>(typeByte);
    read += readI32(sequenceId);
    return read;
}

uint32_t TolvaneBinaryProtocol::readFieldBegin_virt(std::string& name, TType& type, int16_t& id) {
    (void)name;
    int8_t byte = 0;
    uint32_t read = readByte(byte);
    if (byte == apache::thrift::protocol::T_STOP) {
        type = apache::thrift::protocol::T_STOP;
        id = 0;
        return read;
    }
    type = WireType(byte);
    return read + readI16(id);
}

uint32_t TolvaneBinaryProtocol::ReadSize(uint32_t& size) {
    int32_t count = 0;
    const uint32_t read = readI32(count);
    if (count < 0) throw TProtocolException(TProtocolException::NEGATIVE_SIZE);
    if (count > kTolvaneContainerLimit) throw TProtocolException(TProtocolException::SIZE_LIMIT);
    size = static_cast<uint32_t>(count);
    return read;
}

uint32_t TolvaneBinaryProtocol::readMapBegin_virt(TType& keyType, TType& valueType, uint32_t& size) {
    int8_t key = 0;
    int8_t value = 0;
    uint32_t read = readByte(key);
    read += readByte(value);
    keyType = WireType(key);
    valueType = WireType(value);
    return read + ReadSize(size);
}

uint32_t TolvaneBinaryProtocol::readListBegin_virt(TType& elementType, uint32_t& size) {
    int8_t element = 0;
    const uint32_t read = readByte(element);
    elementType = WireType(element);
    return read + ReadSize(size);
}

uint32_t TolvaneBinaryProtocol::readSetBegin_virt(TType& elementType, uint32_t& size) {
    return readListBegin_virt(elementType, size);
}

uint32_t TolvaneBinaryProtocol::ReadBody(std::string& text, int32_t size, int32_t limit) {
    if (size < 0) throw TProtocolException(TProtocolException::NEGATIVE_SIZE);
    if (size > limit) throw TProtocolException(TProtocolException::SIZE_LIMIT);
    text.clear();
    // The text grows with the bytes that came, not with what the length field claims.
    auto left = static_cast<uint32_t>(size);
    while (left > 0) {
        const uint32_t piece = std::min(left, kTolvaneReadPiece);
        const size_t at = text.size();
        text.resize(at + piece);
        trans_->readAll(reinterpret_cast<uint8_t*>(&text[at]), piece);
        left -= piece;
    }
    return static_cast<uint32_t>(size);
}

uint32_t TolvaneBinaryProtocol::readString_virt(std::string& text) {
    int32_t size = 0;
    const uint32_t read = readI32(size);
    return read + ReadBody(text, size, kTolvaneStringLimit);
}

uint32_t TolvaneBinaryProtocol::readBinary_virt(std::string& bytes) {
    return readString_virt(bytes);
}

uint32_t TolvaneBinaryProtocol::skip_virt(TType type) {
    return apache::thrift::protocol::skip(static_cast<apache::thrift::protocol::TProtocol&>(*this), type);
}
