// The selector's choice runs once per frame on the worker thread, so it must not touch the heap:
// this program replaces the global operator new with a counting one and calls the choice many
// times over tables of the handset's size and random ones, in every DDR mode.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "SelectorChoice.h"
#include "selector_oracle.h"

namespace {

std::atomic<long> gAllocations{0};

void* CountedAllocation(std::size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

void* CountedAlignedAllocation(std::size_t size, std::align_val_t alignment) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    const std::size_t align = static_cast<std::size_t>(alignment);
    const std::size_t rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;
    if (void* p = std::aligned_alloc(align, rounded)) return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
    return CountedAllocation(size);
}
void* operator new[](std::size_t size) {
    return CountedAllocation(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return CountedAlignedAllocation(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return CountedAlignedAllocation(size, alignment);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}

namespace android {
namespace durazozavid {
namespace {

struct Model {
    WeightTable weights;
    PowerTable power;
};

// The handset's shape: 3 clusters of 7 CPU levels by 6 DDR levels (126 points), every point
// with a weight and a power entry except a few, so the missing-power report runs too.
Model HandsetSizedModel() {
    Model m;
    for (int cluster = 0; cluster < 3; ++cluster) {
        for (int cpu = 1; cpu <= 7; ++cpu) {
            for (int ddr = 1; ddr <= 6; ++ddr) {
                const int cpuKHz = cpu * 300000 + cluster * 100000;
                const int ddrKHz = ddr * 250000;
                m.weights[cluster][cpuKHz][ddrKHz] = {1000.0f / static_cast<float>(cpuKHz),
                                                      300.0f / static_cast<float>(ddrKHz), 0.0f,
                                                      10.0f + static_cast<float>(cluster)};
                if ((cluster + cpu + ddr) % 11 != 0) {
                    m.power[cluster][cpuKHz][ddrKHz] = cpu * cpu * (cluster + 1) + ddr;
                }
            }
        }
    }
    return m;
}

std::vector<Model> RandomModels(std::mt19937& rng, int count) {
    std::vector<Model> models(static_cast<size_t>(count));
    for (Model& m : models) {
        for (const auto& e : oracle::MakeRandomModel(rng)) {
            const auto& [c, cpu, ddr] = e.first;
            m.weights[c][cpu][ddr] = e.second.first;
            if (e.second.second >= 0) m.power[c][cpu][ddr] = e.second.second;
        }
    }
    return models;
}

long gMissingReports = 0;
void CountMissing(const CpuDdrInfo&) {
    ++gMissingReports;
}

TEST(SelectorChoiceAllocation, TheCountingHookSeesAnAllocation) {
    const long before = gAllocations.load();
    int* volatile allocated = new int(7);  // volatile: the pair may not be elided
    delete allocated;
    EXPECT_EQ(gAllocations.load() - before, 1);
}

TEST(SelectorChoiceAllocation, ManyChoicesAllocateNothing) {
    std::mt19937 rng(2024);
    std::vector<Model> models = RandomModels(rng, 40);
    models.push_back(HandsetSizedModel());
    // Every input drawn before counting: the random engine and the vectors stay off the heap
    // while the choice runs.
    struct Call {
        size_t model;
        SelectorInput work;
        float budget_us;
        int bound;
        int32_t mode;
        uint32_t lastCluster;
    };
    std::vector<Call> calls(20000);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (size_t i = 0; i < calls.size(); ++i) {
        Call& c = calls[i];
        c.model = i % models.size();
        c.work.inst = static_cast<uint64_t>(uniform(100000, 8000000));
        c.work.cachemiss_L2 = static_cast<uint64_t>(uniform(0, 40000));
        c.work.cachemiss_L3 = static_cast<uint64_t>(uniform(0, 8000));
        c.budget_us = static_cast<float>(uniform(200, 20000));
        c.bound = uniform(0, 6) * 250000;
        c.mode = uniform(0, 7);
        c.lastCluster = static_cast<uint32_t>(uniform(0, 2));
    }

    gMissingReports = 0;
    uint64_t chosen = 0;
    const long before = gAllocations.load();
    for (const Call& c : calls) {
        const Model& m = models[c.model];
        const OperatingPointChoice choice = ChooseOperatingPoint(
            m.weights, m.power, c.work, c.budget_us, c.bound, c.mode, c.lastCluster, &CountMissing);
        chosen += choice.cpu != 0;
    }
    const long allocations = gAllocations.load() - before;

    EXPECT_EQ(allocations, 0) << "over " << calls.size() << " choices";
    // The calls did real work: some chose a point, some points lacked power.
    EXPECT_GT(chosen, 0u);
    EXPECT_GT(gMissingReports, 0);
}

}  // namespace
}  // namespace durazozavid
}  // namespace android
