// The reports sent when an installation has finished, in their fixed order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "report/data_delivery.h"

namespace kivelo {

struct InstallationReportFacts {
  // The leading number of the earlier installation's version (0 without one); 1 marks an
  // upgrade from the first generation.
  int32_t previous_generation = 0;
  // The selected modules that are neither mandatory nor relations, in catalogue order.
  std::vector<int32_t> report_module_ids;
  // "installPackageName" of the product's key: the installer's own name without extension.
  std::u16string package_name;
  // The version of the module "Main"; empty when there is none.
  std::u16string main_version;
};

// Queues, on the window thread: the install report for the whole installation (module 0,
// install type 1 after a first-generation installation, else 0), one install report per
// reported module (install type 0), then the channel report.
void SendInstallationReports(DataDelivery& delivery, const InstallationReportFacts& facts);

}  // namespace kivelo
