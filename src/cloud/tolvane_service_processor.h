#pragma once
// The server side of the cloud service: reads one request, runs the handler's operation of
// that method and writes the reply. The program is only a client; the dispatcher exists for
// the completeness of the service code.

#include <memory>
#include <string>
#include <unordered_map>

#include "cloud/tolvane_service_record.h"

// What a server implements: one operation per method, given the argument record (values
// in field order); the answer text or nothing (logout: any text for yes).
class TolvaneService {
public:
    virtual ~TolvaneService() = default;
    virtual TolvaneText Handle(const TolvaneMethodDef& method, const TolvaneServiceRecord& arguments,
                               TolvaneError* error) = 0;
};

class TolvaneServiceProcessor {
public:
    // `initWithTolvaneService:`
    explicit TolvaneServiceProcessor(std::shared_ptr<TolvaneService> service);

    const std::shared_ptr<TolvaneService>& service() const { return m_service; }

    // Handles one request; an unknown method is answered with an EXCEPTION of type 1.
    bool processOnInputProtocol(apache::thrift::protocol::TProtocol& in,
                                apache::thrift::protocol::TProtocol& out, TolvaneError* error);
    // `process_<method>_withSequenceID:inProtocol:outProtocol:error:`
    bool ProcessMethod(const TolvaneMethodDef& method, int32_t sequenceId,
                       apache::thrift::protocol::TProtocol& in, apache::thrift::protocol::TProtocol& out,
                       TolvaneError* error);

private:
    std::shared_ptr<TolvaneService> m_service;
    std::unordered_map<std::string, const TolvaneMethodDef*> methodMap;
};
