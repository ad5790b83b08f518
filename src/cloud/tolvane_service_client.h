#pragma once
// The synchronous client of the cloud service: one call is one CALL message (sequence id 0)
// written and flushed, then the reply read and checked. It knows nothing of hosts, threads
// or time-outs; the session wrapper gives it a protocol over a fresh connection per call.

#include <memory>
#include <vector>

#include "cloud/tolvane_service_record.h"

class TolvaneServiceClient {
public:
    // `initWithProtocol:`: one protocol for both directions.
    explicit TolvaneServiceClient(std::shared_ptr<apache::thrift::protocol::TProtocol> protocol);
    TolvaneServiceClient(std::shared_ptr<apache::thrift::protocol::TProtocol> inProtocol,
                         std::shared_ptr<apache::thrift::protocol::TProtocol> outProtocol);

    // The send step: message begin, the arguments (one per field in field order; a null
    // text is left out, an empty one goes out with length 0), message end.
    bool send(TolvaneMethod method, const std::vector<TolvaneValue>& arguments, TolvaneError* error);
    // The receive step: a REPLY of this method with sequence id 0 whose result holds
    // `success` (logout: any result record). The service's EXCEPTION, another message type,
    // another name or sequence id, a short reply or a missing result fail the step.
    bool recv(TolvaneMethod method, TolvaneText* result, TolvaneError* error);
    // Send, flush, receive: the `success` text, or nothing. For logout the empty text
    // stands for yes.
    TolvaneText call(TolvaneMethod method, const std::vector<TolvaneValue>& arguments, TolvaneError* error);

    std::shared_ptr<apache::thrift::protocol::TProtocol> inProtocol;
    std::shared_ptr<apache::thrift::protocol::TProtocol> outProtocol;
};
