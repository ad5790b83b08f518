// Any bytes as the cloud service's reply to each of its methods, read by the client through the
// protocol it uses on the network. A reply must fail cleanly: no crash, no unknown type byte
// turned into a type, no allocation from a length field alone.

#include <thrift/transport/TBufferTransports.h>

#include <cstdint>
#include <memory>

#include "cloud/tolvane_protocol.h"
#include "cloud/tolvane_service_client.h"
#include "cloud/tolvane_service_definition.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the method whose reply this is.
    const auto method = static_cast<TolvaneMethod>(data[0] % kTolvaneMethodCount);
    auto in = std::make_shared<apache::thrift::transport::TMemoryBuffer>(const_cast<std::uint8_t*>(data + 1),
                                                                         static_cast<uint32_t>(size - 1));
    TolvaneServiceClient client(std::make_shared<TolvaneBinaryProtocol>(in), nullptr);
    TolvaneError error;
    TolvaneText result;
    client.recv(method, &result, &error);
    return 0;
}
