#pragma once
// The error that a failed step of the cloud service's RPC places in the caller's error
// holder: a transport or protocol failure of the runtime as it reported it, or an
// application error (the service's exception message, or one the client makes itself).

#include <string>

class TolvaneError {
public:
    enum class Kind { Transport, Protocol, Application };

    // Application error types of the Thrift protocol that this code makes or reads.
    static constexpr int kUnknownMethod = 1;
    static constexpr int kInvalidMessageType = 2;
    static constexpr int kWrongMethodName = 3;
    static constexpr int kBadSequenceId = 4;
    static constexpr int kMissingResult = 5;

    Kind kind = Kind::Transport;
    int code = 0;
    std::string message;
    // The method the error concerns (the "method" entry of an application error), or empty.
    std::string method;
};

// Fills `error` (when given) from the exception being handled; call inside a catch block.
void CaptureTolvaneError(TolvaneError* error);
void SetTolvaneApplicationError(TolvaneError* error, int code, const std::string& method,
                                const std::string& message = {});
