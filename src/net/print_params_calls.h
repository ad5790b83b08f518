#pragma once
// The print-parameter fetches' cloud calls through NetworkCtrl, installed at start-up.

void InstallPrintParamsCloudCalls();
