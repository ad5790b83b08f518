#pragma once
// The linked (or last stored) printer as the folders below the printer configuration see
// it: a copy of its information record, its model and type, its serial and nozzle, and the
// job owner's name. The printer configuration provides it, installed at start-up.

#include <string>

struct PrinterInfo;

class PrinterValues {
public:
    virtual ~PrinterValues() = default;
    // Copies of the guarded record; the setter replaces the held record.
    virtual PrinterInfo PrinterInfoCopy() = 0;
    virtual void SetPrinterInfo(const PrinterInfo& record) = 0;
    // A network-generation printer.
    virtual bool IsNewPrinter() = 0;
    virtual void GetCurPrinterModel(int& modelIndex, bool& distributorEdition) = 0;
    virtual void GetCurPrinterDisplayName(std::string& displayName) = 0;
    // 0 or a code.
    virtual int GetPrinterSN(std::string& serial, bool requireLink) = 0;
    // The record's system type code as unsigned decimal.
    virtual void GetPrinterTypeText(std::string& text) = 0;
    virtual void GetNozzleDiameter(double& diameter) = 0;
    // The diameter with two decimals ("0.40").
    virtual std::string GetNozzleDiameterText() = 0;
    virtual std::string GetJobName() = 0;
};

// The provider in use. Not owned; asking before one is installed is a fault.
void SetPrinterValues(PrinterValues* values);
PrinterValues& PrinterValuesInUse();
