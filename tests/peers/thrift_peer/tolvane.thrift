// The cloud account and device service as a peer of our own client: compiled by Debian's
// thrift-compiler into the loopback server and the independent reader and writer that the
// cloud tests check our bytes against. Generated argument structs always write every
// field, so the "Fields" structs below, one per method with every field optional, give the
// peer's form of a request with absent arguments.

namespace cpp zqpeer

service TolvaneService {
    string changePassword(1: string tranId, 2: string oriPassword, 3: string newPassword),
    string changeUserPoints(1: string uore, 2: string points, 3: string descriptions, 4: string time,
                            5: string actionId),
    string checkEmail(1: string email),
    string checkLogin(1: string transactionID),
    string checkUsername(1: string username),
    string getActivateMail(1: string username, 2: string password),
    string getClientTranId(1: string username, 2: string password),
    string getLocation(1: string pid, 2: string type),
    string getUserIdByUorE(1: string uore),
    string getUserInfo(1: string id, 2: string tranId),
    string getUserPoints(1: string userId),
    string getUserPointsDetail(1: string uore, 2: string startDt, 3: string endDt, 4: string ascSort,
                               5: string pageSize, 6: string pageNo),
    string isRegister(1: string email),
    string login(1: string username, 2: string password, 3: string klsFlag),
    void logout(1: string tranId),
    string registerEx(1: string username, 2: string email, 3: string password, 4: string cfmPassword,
                      5: string ts, 6: string md5, 7: string ws),
    string resetPassword(1: string username),
    string ifTraceUserData(1: string tranId, 2: i16 flag),
    string updateDeviceInfo(1: string userId, 2: string sn, 3: string dt),
    string bindDevice(1: string tranId, 2: string sn, 3: string type),
    string getClientInfo(1: string tranId, 2: string sn),
    string getBaseplateInfo(1: string id),
    string getBaseplateInfoTest(1: string id),
    string getDeviceInfo(1: string tranId, 2: string sn),
    string getDeviceParameters(1: string id, 2: string online),
    string getDeviceParametersV2(1: string type, 2: string layer, 3: string mat, 4: string nozzle,
                                 5: string qlty),
    string getDeviceParametersV2Test(1: string type, 2: string layer, 3: string mat, 4: string nozzle,
                                     5: string qlty),
    string getFilamentInfo(1: string tranId, 2: string sn, 3: string vcode),
    string getLayerInfo(1: string id),
    string getLayerInfoTest(1: string id),
    string getMyDeviceInfo(1: string tranId, 2: string sn),
    string getMyDeviceList(1: string tranId),
    string getOnlineDeviceList(1: string tranId, 2: string devices),
    string getPrinterInfo(1: string tranId, 2: string sn),
    string getServiceInfoList(1: string tranId, 2: string sn, 3: string pageNo, 4: string pageSize),
    string getSpecialPrinterInfo(1: string sn),
    string unbindDevice(1: string tranId, 2: string sn),
    string uploadInstruction(1: string sn, 2: string code),
    string uploadServiceInfo(1: string serviceInfo),
    string getMoFileURL(1: string jsonStr),
    string getClientIP(),
}

struct changePasswordFields { 1: optional string tranId, 2: optional string oriPassword, 3: optional string newPassword }
struct changeUserPointsFields { 1: optional string uore, 2: optional string points, 3: optional string descriptions, 4: optional string time, 5: optional string actionId }
struct checkEmailFields { 1: optional string email }
struct checkLoginFields { 1: optional string transactionID }
struct checkUsernameFields { 1: optional string username }
struct getActivateMailFields { 1: optional string username, 2: optional string password }
struct getClientTranIdFields { 1: optional string username, 2: optional string password }
struct getLocationFields { 1: optional string pid, 2: optional string type }
struct getUserIdByUorEFields { 1: optional string uore }
struct getUserInfoFields { 1: optional string id, 2: optional string tranId }
struct getUserPointsFields { 1: optional string userId }
struct getUserPointsDetailFields { 1: optional string uore, 2: optional string startDt, 3: optional string endDt, 4: optional string ascSort, 5: optional string pageSize, 6: optional string pageNo }
struct isRegisterFields { 1: optional string email }
struct loginFields { 1: optional string username, 2: optional string password, 3: optional string klsFlag }
struct logoutFields { 1: optional string tranId }
struct registerExFields { 1: optional string username, 2: optional string email, 3: optional string password, 4: optional string cfmPassword, 5: optional string ts, 6: optional string md5, 7: optional string ws }
struct resetPasswordFields { 1: optional string username }
struct ifTraceUserDataFields { 1: optional string tranId, 2: optional i16 flag }
struct updateDeviceInfoFields { 1: optional string userId, 2: optional string sn, 3: optional string dt }
struct bindDeviceFields { 1: optional string tranId, 2: optional string sn, 3: optional string type }
struct getClientInfoFields { 1: optional string tranId, 2: optional string sn }
struct getBaseplateInfoFields { 1: optional string id }
struct getBaseplateInfoTestFields { 1: optional string id }
struct getDeviceInfoFields { 1: optional string tranId, 2: optional string sn }
struct getDeviceParametersFields { 1: optional string id, 2: optional string online }
struct getDeviceParametersV2Fields { 1: optional string type, 2: optional string layer, 3: optional string mat, 4: optional string nozzle, 5: optional string qlty }
struct getDeviceParametersV2TestFields { 1: optional string type, 2: optional string layer, 3: optional string mat, 4: optional string nozzle, 5: optional string qlty }
struct getFilamentInfoFields { 1: optional string tranId, 2: optional string sn, 3: optional string vcode }
struct getLayerInfoFields { 1: optional string id }
struct getLayerInfoTestFields { 1: optional string id }
struct getMyDeviceInfoFields { 1: optional string tranId, 2: optional string sn }
struct getMyDeviceListFields { 1: optional string tranId }
struct getOnlineDeviceListFields { 1: optional string tranId, 2: optional string devices }
struct getPrinterInfoFields { 1: optional string tranId, 2: optional string sn }
struct getServiceInfoListFields { 1: optional string tranId, 2: optional string sn, 3: optional string pageNo, 4: optional string pageSize }
struct getSpecialPrinterInfoFields { 1: optional string sn }
struct unbindDeviceFields { 1: optional string tranId, 2: optional string sn }
struct uploadInstructionFields { 1: optional string sn, 2: optional string code }
struct uploadServiceInfoFields { 1: optional string serviceInfo }
struct getMoFileURLFields { 1: optional string jsonStr }
struct getClientIPFields { }
