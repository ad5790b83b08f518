#pragma once
// The setting Global/"Thrift" that sends the cloud calls over the RPC transport instead of
// the HTTPS form interface. The system object's Thrift_GetMode and Thrift_SetMode are these.

// True when the stored text's leading digits are non-zero. A missing key is stored as "0" first.
bool ThriftModeSetting();
// Stores "1" or "0" and saves the configuration file.
void SetThriftModeSetting(bool on);
