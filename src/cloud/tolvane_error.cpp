#include "cloud/tolvane_error.h"

#include <thrift/TApplicationException.h>
#include <thrift/protocol/TProtocolException.h>
#include <thrift/transport/TTransportException.h>

#include <exception>

void CaptureTolvaneError(TolvaneError* error) {
    if (!error) return;
    try {
        throw;
    } catch (const apache::thrift::transport::TTransportException& e) {
        *error = {TolvaneError::Kind::Transport, static_cast<int>(e.getType()), e.what(), {}};
    } catch (const apache::thrift::protocol::TProtocolException& e) {
        *error = {TolvaneError::Kind::Protocol, static_cast<int>(e.getType()), e.what(), {}};
    } catch (const apache::thrift::TApplicationException& e) {
        *error = {TolvaneError::Kind::Application, static_cast<int>(e.getType()), e.what(), {}};
    } catch (const std::exception& e) {
        *error = {TolvaneError::Kind::Transport, 0, e.what(), {}};
    }
}

void SetTolvaneApplicationError(TolvaneError* error, int code, const std::string& method,
                                const std::string& message) {
    if (error) *error = {TolvaneError::Kind::Application, code, message, method};
}
