/*
 * Builds each payload from the finished installation's facts and passes it to the delivery object;
 * a previous generation of 2 reports type 0, like none.
 */
#include "report/installation_reports.h"

#include "report/report_payloads.h"

namespace kivelo {

void SendInstallationReports(DataDelivery& delivery, const InstallationReportFacts& facts) {
  delivery.ReportInstall(BuildInstallReport(0, facts.previous_generation == 1 ? 1 : 0));
  for (int32_t id : facts.report_module_ids) delivery.ReportInstall(BuildInstallReport(id, 0));
  delivery.ReportChannel(BuildChannelReport(facts.package_name, facts.main_version));
}

}  // namespace kivelo
