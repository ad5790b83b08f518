#include "cloud/tolvane_service_client.h"

#include <thrift/TApplicationException.h>
#include <thrift/protocol/TProtocol.h>
#include <thrift/transport/TTransport.h>

using apache::thrift::TApplicationException;
using apache::thrift::protocol::TMessageType;
using apache::thrift::protocol::TProtocol;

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
            TApplicationException exception;
            exception.read(inProtocol.get());
            inProtocol->readMessageEnd();
            SetTolvaneApplicationError(error, exception.getType(), def.name, exception.what());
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
