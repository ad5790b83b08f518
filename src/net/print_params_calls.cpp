#include "net/print_params_calls.h"

#include <string>
#include <utility>

#include "net/network_ctrl.h"
#include "params/print_params.h"

void InstallPrintParamsCloudCalls() {
    PrintParamsCloudCalls calls;
    calls.getDeviceParametersV2 = [](std::string& reply, const std::string& type, const std::string& layer,
                                     const std::string& material, const std::string& nozzle,
                                     const std::string& quality) {
        return NetworkCtrl::instance()->Thrift_GetDeviceParametersV2(reply, type, layer, material, nozzle,
                                                                     quality);
    };
    calls.getDeviceParameters = [](std::string& reply, const std::string& id, const std::string& online) {
        return NetworkCtrl::instance()->Thrift_GetDeviceParameters(reply, id, online);
    };
    PrintParams::instance()->SetCloudCalls(std::move(calls));
}
