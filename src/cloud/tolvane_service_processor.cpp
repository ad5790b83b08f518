#include "cloud/tolvane_service_processor.h"

#include <thrift/TApplicationException.h>
#include <thrift/protocol/TProtocol.h>
#include <thrift/transport/TTransport.h>

using apache::thrift::TApplicationException;
using apache::thrift::protocol::TMessageType;
using apache::thrift::protocol::TProtocol;

TolvaneServiceProcessor::TolvaneServiceProcessor(std::shared_ptr<TolvaneService> service)
    : m_service(std::move(service)) {
    for (const TolvaneMethodDef& method : TolvaneServiceMethods()) methodMap.emplace(method.name, &method);
}

bool TolvaneServiceProcessor::processOnInputProtocol(TProtocol& in, TProtocol& out, TolvaneError* error) {
    try {
        std::string name;
        TMessageType type = apache::thrift::protocol::T_CALL;
        int32_t sequenceId = 0;
        in.readMessageBegin(name, type, sequenceId);
        const auto found = methodMap.find(name);
        if (found != methodMap.end()) {
            ProcessMethod(*found->second, sequenceId, in, out, error);
            return true;
        }
        in.skip(apache::thrift::protocol::T_STRUCT);
        in.readMessageEnd();
        const TApplicationException unknown(TApplicationException::UNKNOWN_METHOD,
                                            "Invalid method name: '" + name + "'");
        out.writeMessageBegin(name, apache::thrift::protocol::T_EXCEPTION, sequenceId);
        unknown.write(&out);
        out.writeMessageEnd();
        out.getTransport()->flush();
        return true;
    } catch (...) {
        CaptureTolvaneError(error);
        return false;
    }
}

bool TolvaneServiceProcessor::ProcessMethod(const TolvaneMethodDef& method, int32_t sequenceId, TProtocol& in,
                                            TProtocol& out, TolvaneError* error) {
    try {
        TolvaneServiceRecord arguments(method.args);
        if (!arguments.read(in, error)) return false;
        in.readMessageEnd();
        TolvaneServiceRecord result(method.result);
        const TolvaneText answer = m_service->Handle(method, arguments, error);
        if (!answer) return false;
        if (method.returnsText()) result.setSuccess(answer);
        out.writeMessageBegin(method.name, apache::thrift::protocol::T_REPLY, sequenceId);
        if (!result.write(out, error)) return false;
        out.writeMessageEnd();
        out.getTransport()->flush();
        return true;
    } catch (...) {
        CaptureTolvaneError(error);
        return false;
    }
}
