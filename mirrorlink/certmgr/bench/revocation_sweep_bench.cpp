// One revocation sweep (the timer callback, run as a manual revocation) over a revocation
// file at the store's limits: 256 entries, as many further elements as the node limit lets
// the file hold and padding up to its byte limit. The sweep holds the install lock all along,
// so its length is how long an install or an uninstall can wait behind it.
//
// Two sweeps: no query due (each step moves and writes its entry), and every query due with
// a good answer from the stand-in OCSP responder (each step also splits its chain, checks
// the ACMS server and asks the responder). The files live on the work disk, so every write
// pays its syncs. Prints the seconds of each sweep and the figure to stay under (5 s).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "mlcert/cert_mgr_attributes.h"
#include "mlcert/mls_cert_mgr.h"
#include "store_limits.h"
#include "support/certmgr_env.h"

namespace {

const char kRevocation[] = "/data/misc/mirrorlinkserver/cert_mgr/xml/revocation_attr.xml";
const uint32_t kEntries = 256;
const double kGoalSeconds = 5.0;

// A revocation entry as the store writes it, its texts at their widest.
std::string Entry(uint32_t id, long first_ocsp, long ocsp) {
    return "<appInfo><appID>" + std::to_string(id) +
           "</appID><appType>ACMS</appType><ocspStatus>OK</ocspStatus>"
           "<revocationStatus>QUERY</revocationStatus><firstOcspTime>" +
           std::to_string(first_ocsp) + "</firstOcspTime><ocspTime>" + std::to_string(ocsp) +
           "</ocspTime><queryPeriod>168</queryPeriod><rgracePeriod>720</rgracePeriod>"
           "<nrgracePeriod>2160</nrgracePeriod></appInfo>";
}

// 256 entries, then empty elements up to the node limit beside them (the shape the parser
// is slowest on), then line breaks up to the byte limit.
std::string StoreAtTheLimits(long now, long answered_ago) {
    std::string file = "<appList><firstConnection>TRUE</firstConnection>";
    for (uint32_t id = 1; id <= kEntries; ++id) {
        file += Entry(id, now - answered_ago, now - answered_ago);
    }
    file += "</appList>";
    const std::string pad = "<p/>";
    // Room for the one element a step may add while it rewrites the entry it replaces.
    while (mlcert::MeasureXml(file + pad).nodes + 1 <= mlcert::kMaxStoreNodes &&
           file.size() + pad.size() <= mlcert::kMaxStoreFileBytes) {
        file.insert(file.size() - 10, pad);
    }
    file.insert(file.size() - 10, mlcert::kMaxStoreFileBytes - file.size() - 256, '\n');
    return file;
}

struct Sweep {
    mlcert_test::CertmgrEnv env;
    std::shared_ptr<mlcert_test::Issued> leaf;

    Sweep() {
        leaf = env.AppCert("com.example.sweep", "ACMS");
        for (uint32_t id = 1; id <= kEntries; ++id) env.StoreChain(id, *leaf);
        env.AnswerGood("168", "720", "2160");
        mls_cert_mgr_init(&env.handle, mlcert_test::Events::Record, &env.events);
    }
};

void RunSweep(benchmark::State& state, long answered_ago) {
    Sweep sweep;
    std::string file = StoreAtTheLimits(sweep.env.now(), answered_ago);
    mlcert::XmlShape shape = mlcert::MeasureXml(file);
    for (auto _ : state) {
        state.PauseTiming();
        sweep.env.root.WriteFile(kRevocation, file);
        state.ResumeTiming();
        mls_cert_mgr_perform_manual_revocation(sweep.env.handle);
    }
    RevocationAttributeList list{};
    cert_mgr_get_revocation_attributes(sweep.env.handle->store, &list);
    state.counters["entries_after"] = list.count;
    state.counters["nodes"] = static_cast<double>(shape.nodes);
    state.counters["bytes"] = static_cast<double>(file.size());
    state.counters["ocsp_requests"] = sweep.env.ocsp.requests();
}

void BM_SweepNothingDue(benchmark::State& state) {
    RunSweep(state, 60);
}
void BM_SweepEveryQueryDue(benchmark::State& state) {
    RunSweep(state, 600000);  // past 90% of 168 hours
}

BENCHMARK(BM_SweepNothingDue)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_SweepEveryQueryDue)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("goal: each sweep under %.0f s\n", kGoalSeconds);
    return 0;
}
