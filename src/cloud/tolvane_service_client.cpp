#include "cloud/tolvane_service_client.h"

#include <thrift/TApplicationException.h>
#include <thrift/protocol/TProtocol.h>
#include <thrift/transport/TTransport.h>

using apache::thrift::TApplicationException;
using apache::thrift::protocol::TMessageType;
using apache::thrift::protocol::TProtocol;

namespace {

// The service's exception record (1 message, 2 type as I32). The type stays a number: a
// reply may carry any value, and only the runtime's own types become its enum.
void ReadServiceException(TProtocol& in, std::string& text, int32_t& type) {
    std::string message;
    std::string name;
    in.readStructBegin(name);
    for (;;) {
        apache::thrift::protocol::TType fieldType = apache::thrift::protocol::T_STOP;
        int16_t id = 0;
        in.readFieldBegin(name, fieldType, id);
        if (fieldType == apache::thrift::protocol::T_STOP) break;
        if (id == 1 && fieldType == apache::thrift::protocol::T_STRING)
            in.readString(message);
        else if (id == 2 && fieldType == apache::thrift::protocol::T_I32)
            in.readI32(type);
        else
            in.skip(fieldType);
        in.readFieldEnd();
    }
    in.readStructEnd();
    const bool known =
        type >= TApplicationException::UNKNOWN && type <= TApplicationException::UNSUPPORTED_CLIENT_TYPE;
    if (!message.empty() || !known)
        text = message.empty() ? "TApplicationException: (Invalid exception type)" : message;
    else
        text =
            TApplicationException(static_cast<TApplicationException::TApplicationExceptionType>(type)).what();
}

}  // namespace

TolvaneServiceClient::TolvaneServiceClient(std::shared_ptr<TProtocol> protocol)
    : TolvaneServiceClient(protocol, protocol) {}

TolvaneServiceClient::TolvaneServiceClient(std::shared_ptr<TProtocol> in, std::shared_ptr<TProtocol> out)
    : inProtocol(std::move(in)), outProtocol(std::move(out)) {}

bool TolvaneServiceClient::send(TolvaneMethod method, const std::vector<TolvaneValue>& arguments,
                                TolvaneError* error) {
    const TolvaneMethodDef& def = TolvaneServiceMethod(method);
    const TolvaneServiceRecord args(def.args, arguments);
    try {
        outProtocol->writeMessageBegin(def.name, apache::thrift::protocol::T_CALL, 0);
        if (!args.write(*outProtocol, error)) return false;
        outProtocol->writeMessageEnd();
        return true;
    } catch (...) {
        CaptureTolvaneError(error);
        return false;
    }
}

bool TolvaneServiceClient::recv(TolvaneMethod method, TolvaneText* result, TolvaneError* error) {
    const TolvaneMethodDef& def = TolvaneServiceMethod(method);
    try {
        std::string name;
        TMessageType type = apache::thrift::protocol::T_REPLY;
        int32_t sequenceId = 0;
        inProtocol->readMessageBegin(name, type, sequenceId);
        if (type == apache::thrift::protocol::T_EXCEPTION) {
            std::string text;
            int32_t code = TApplicationException::UNKNOWN;
            ReadServiceException(*inProtocol, text, code);
            inProtocol->readMessageEnd();
            SetTolvaneApplicationError(error, code, def.name, text);
            return false;
        }
        // Only this method's reply to this request may be taken: the stream is not read on.
        if (type != apache::thrift::protocol::T_REPLY) {
            SetTolvaneApplicationError(error, TolvaneError::kInvalidMessageType, def.name, "not a reply");
            return false;
        }
        if (name != def.name) {
            SetTolvaneApplicationError(error, TolvaneError::kWrongMethodName, def.name,
                                       "reply names " + name);
            return false;
        }
        if (sequenceId != 0) {
            SetTolvaneApplicationError(error, TolvaneError::kBadSequenceId, def.name, "wrong sequence id");
            return false;
        }
        TolvaneServiceRecord record(def.result);
        if (!record.read(*inProtocol, error)) return false;
        inProtocol->readMessageEnd();
        if (!def.returnsText()) {
            if (result) *result = std::string();
            return true;
        }
        if (!record.successIsSet()) {
            SetTolvaneApplicationError(error, TolvaneError::kMissingResult, def.name,
                                       std::string(def.name) + " failed: unknown result");
            return false;
        }
        if (result) *result = record.success();
        return true;
    } catch (...) {
        CaptureTolvaneError(error);
        return false;
    }
}

TolvaneText TolvaneServiceClient::call(TolvaneMethod method, const std::vector<TolvaneValue>& arguments,
                                       TolvaneError* error) {
    if (!send(method, arguments, error)) return std::nullopt;
    try {
        outProtocol->getTransport()->flush();
    } catch (...) {
        CaptureTolvaneError(error);
        return std::nullopt;
    }
    TolvaneText result;
    if (!recv(method, &result, error)) return std::nullopt;
    // A present but null success reads as no answer: the caller gets a text or nothing.
    return result;
}
