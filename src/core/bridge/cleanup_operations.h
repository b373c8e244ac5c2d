// The feature-bridge operations of the cleanup tools: junk categories and their history, the
// memory trim, the invalid registry scan and the empty-folder scan.
#pragma once

#include "core/bridge/features_api.h"
#include "core/cleanup/cleanup.h"

namespace pellucor {

// The result of a junk scan in the form api_cleanup_scan returns (for callers that scan with
// progress themselves).
nlohmann::ordered_json cleanup_scan_result(const std::vector<core::CleanupCategory>& categories);

nlohmann::ordered_json api_cleanup_scan(FeatureCall& c);
nlohmann::ordered_json api_cleanup_run(FeatureCall& c);
nlohmann::ordered_json api_cleanup_history(FeatureCall& c);
nlohmann::ordered_json api_memory_clean(FeatureCall& c);
nlohmann::ordered_json api_registry_scan(FeatureCall& c);
nlohmann::ordered_json api_registry_clean(FeatureCall& c);
nlohmann::ordered_json api_empty_folders_scan(FeatureCall& c);
nlohmann::ordered_json api_empty_folders_delete(FeatureCall& c);

}  // namespace pellucor
