#include "printer/printer_info.h"
#include "toolpath/print_job.h"

// The job code generator turns the layer copies into program lines and records; until it
// lands, a job's program holds no records and its print time is the tasks' sum.
void CPrintJob::GenerateProgram(ScanLayerList& /*layers*/, const PrinterInfo& /*printer*/) {}
