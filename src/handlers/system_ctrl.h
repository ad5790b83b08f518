#pragma once
// The page system functions. For now only the cloud transport mode that the cloud call
// layer reads on every call; the page handlers of the system page come with their issue.

class SystemCtrl {
public:
    static SystemCtrl* instance();

    // Global/"Thrift": true (the RPC transport) when the stored text's leading digits are
    // non-zero. A missing key is stored as "0" first.
    bool Thrift_GetMode();
    // Stores "1" or "0" and saves the configuration file.
    void Thrift_SetMode(bool on);

private:
    SystemCtrl() = default;
};
