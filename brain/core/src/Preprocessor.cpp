/*
 * Turns raw cumulative counter samples into per-interval deltas for prediction. When dumping is
 * on, it also builds one CSV row per interval and hands full batches to a FileThread. In profile
 * mode (profile on, observeonly off) it first measures each thread's instruction growth over a run
 * of samples, then follows the thread that grew most. Otherwise it follows whichever thread leads
 * each sample. Update returns -1 when it has no usable delta and 0 when measured is filled.
 * SaveSample, called from Update, starts the row in current_, and SavePredict adds the prediction
 * fields and queues it.
 */
#include "Preprocessor.h"

#include <platform/clock.h>

#include <cstring>

#include "Utils.h"

namespace android {
namespace durazozavid {

namespace {

int64_t NowUs() {
    return platform::clock::NowNs() / 1000;
}

}  // namespace

// The Utils flags are copied once here, so later changes to them do not affect this instance.
Preprocessor::Preprocessor()
    : evaluationRecords_(sp<EvaluationRecord>()),
      dumpfile_(Utils::dumpfile_.load()),
      profile_(Utils::profile_.load()),
      observeonly_(Utils::observeonly_.load()) {
    // The writer thread exists only when dumping; writer_ stays null otherwise, which SavePredict
    // and the destructor check.
    if (dumpfile_) {
        pendingRows_.reserve(kDumpBatchRows);
        writer_ = new FileThread();
        writer_->Start();
    }
}

Preprocessor::~Preprocessor() {
    AIS_LOGD("~Preprocessor");
    evaluationRecords_.clear();
    if (writer_ != nullptr) {
        // Exit lets the writer drain the batches it already holds before its loop ends.
        writer_->Exit();
        writer_.clear();
    }
}

bool Preprocessor::HasEvaluated() const {
    // Always true outside profile mode; in profile mode, true only once a thread has been chosen.
    return !(profile_ && !observeonly_) || followedTid_ != 0;
}

void Preprocessor::clearLast() {
    lastTimestamp_us_ = 0;
    // All-zero baselines make Update treat the next sample as a new baseline instead of computing
    // a delta.
    lastInstruction_ = lastCycle_ = lastCachemiss_ = lastCachemissL2_ = lastCachemissL3_ = 0;
}

void Preprocessor::storeLast(const PERF_SAMPLE* sample) {
    const PerfThreadInfo& t0 = sample->threads[0];
    lastInstruction_ = t0.instruction;
    lastCachemiss_ = t0.cachemiss;
    lastCachemissL2_ = t0.cachemiss_L2;
    lastCachemissL3_ = t0.cachemiss_L3;
    lastCycle_ = t0.cycle;
    lastTimestamp_us_ = sample->timestamp_us;
}

void Preprocessor::Reset() {
    followedTid_ = 0;
    // Profiling runs while the counter is >= 0, so kProfileSamples = 3 profiles four samples, and
    // the fifth triggers chooseThread.
    profileSamplesLeft_ = kProfileSamples;
    evaluationRecords_.clear();
    clearLast();
}

void Preprocessor::profileStep(const PerfThreadInfo& t0) {
    const ssize_t index = evaluationRecords_.indexOfKey(t0.tid);
    if (index < 0) {
        // At the first sighting of a tid only the base instruction count is set; growth starts
        // counting from the next sample.
        sp<EvaluationRecord> record = new EvaluationRecord();
        record->last_instruction = t0.instruction;
        evaluationRecords_.add(t0.tid, record);
    } else {
        const sp<EvaluationRecord>& record = evaluationRecords_.valueAt(static_cast<size_t>(index));
        // The unsigned difference is read as signed, so a counter that went from 1000 to 900 gives
        // -100. That case, and a zero difference, are logged rather than added.
        const int64_t d = static_cast<int64_t>(t0.instruction - record->last_instruction);
        if (d >= 1) {
            record->loading += static_cast<uint64_t>(d);
        } else {
            AIS_LOGE("[Evaluate] abnormal smaller value prev inst: %lu, curr inst %lu",
                     static_cast<unsigned long>(record->last_instruction),
                     static_cast<unsigned long>(t0.instruction));
        }
        record->last_instruction = t0.instruction;
    }
    --profileSamplesLeft_;
}

void Preprocessor::chooseThread() {
    uint64_t maxLoading = 0;
    for (size_t i = 0; i < evaluationRecords_.size(); ++i) {
        const sp<EvaluationRecord>& record = evaluationRecords_.valueAt(i);
        // Strict > keeps the earlier record on ties, and a record with zero loading is never
        // chosen. If no record grew, followedTid_ stays 0, the records are kept, and Update goes
        // on without a thread filter.
        if (record->loading > maxLoading) {
            maxLoading = record->loading;
            followedTid_ = evaluationRecords_.keyAt(i);
            AIS_LOGD("tid %d loading %lu", static_cast<int>(followedTid_),
                     static_cast<unsigned long>(maxLoading));
        }
    }
    if (followedTid_ != 0) evaluationRecords_.clear();
}

int Preprocessor::Update(const PERF_SAMPLE* sample, PREDICTION_DATA& measured) {
    // Zeroing the row each call keeps old values out of it; frames_per_sec, for instance, stays 0
    // in rows that close no second.
    if (dumpfile_) std::memset(&current_, 0, sizeof(current_));
    const PerfThreadInfo& t0 = sample->threads[0];
    const bool profileMode = profile_ && !observeonly_;

    if (profileMode) {
        if (followedTid_ == 0) {
            if (profileSamplesLeft_ >= 0) {
                profileStep(t0);
                return -1;
            }
            chooseThread();
            AIS_LOGD("now got max loading tid : %u", followedTid_);
        }
    } else {
        // Outside profile mode, the followed thread is simply whichever thread leads this sample.
        followedTid_ = t0.tid;
    }

    // previousTid_ holds the followed tid, so a different leading thread resets the baselines, and
    // deltas never mix two threads' counters.
    if (previousTid_ != 0 && previousTid_ != t0.tid) {
        clearLast();
        AIS_LOGW("tid changed orig: %d curr: %d", static_cast<int>(previousTid_),
                 static_cast<int>(t0.tid));
    }
    previousTid_ = followedTid_;

    // A sample of another thread than the one followed yields nothing and must not become the
    // base of the followed thread's next delta: that sample starts afresh.
    if (profileMode && followedTid_ != 0 && t0.tid != followedTid_) {
        clearLast();
        return -1;
    }

    // All three counters at zero means there is no baseline yet. This sample becomes the baseline,
    // and when dumping, the per-second frame window starts here.
    if (lastInstruction_ == 0 && lastCachemissL2_ == 0 && lastCachemissL3_ == 0) {
        storeLast(sample);
        if (dumpfile_) {
            counterStart_us_ = NowUs();
            frameCount_ = 1;
        }
        return -1;
    }

    // Unsigned subtraction wraps when a counter goes backwards; the cast then gives a negative
    // delta, which is rejected below.
    measured.inst = static_cast<int64_t>(t0.instruction - lastInstruction_);
    measured.cachemiss = static_cast<int64_t>(t0.cachemiss - lastCachemiss_);
    measured.cachemiss_L2 = static_cast<int64_t>(t0.cachemiss_L2 - lastCachemissL2_);
    measured.cachemiss_L3 = static_cast<int64_t>(t0.cachemiss_L3 - lastCachemissL3_);
    // Microseconds to seconds: a gap of 16,667 us gives 0.016667.
    frameTime_ = static_cast<float>(static_cast<double>(sample->timestamp_us - lastTimestamp_us_) /
                                    1000000.0);

    if (dumpfile_) {
        const int64_t now = NowUs();
        const double elapsed = static_cast<double>(now - counterStart_us_) / 1000000.0;
        // Example: the window started at 0 and now is 2,300,000 us. frames_per_sec is recorded,
        // and the start moves by whole seconds (2,000,000), so the 300,000 us remainder stays in
        // the next window. frameCount_ restarts at 1 to count this sample.
        if (elapsed > 1.0) {
            current_.frames_per_sec = frameCount_;
            AIS_LOGV("frame_count_per_sec %u", frameCount_);
            frameCount_ = 1;
            counterStart_us_ += (now - counterStart_us_) / 1000000 * 1000000;
        } else {
            ++frameCount_;
        }
        // This must run before storeLast below, because SaveSample computes its deltas from the
        // stored last values.
        SaveSample(sample);
    }

    // These copies exist only for the error log, since storeLast overwrites the fields.
    const uint64_t previousInstruction = lastInstruction_;
    const uint64_t previousCachemiss = lastCachemiss_;
    // The baseline moves forward even when the delta is rejected, so the next sample is measured
    // from this one.
    storeLast(sample);
    // The general cachemiss delta is not part of this check.
    if (measured.inst < 0 || measured.cachemiss_L2 < 0 || measured.cachemiss_L3 < 0) {
        AIS_LOGE(
            "Detect abnormal smaller value prev inst: %lu miss %lu, curr inst %lu L2 miss %lu L3 "
            "miss %lu",
            static_cast<unsigned long>(previousInstruction),
            static_cast<unsigned long>(previousCachemiss),
            static_cast<unsigned long>(t0.instruction), static_cast<unsigned long>(t0.cachemiss_L2),
            static_cast<unsigned long>(t0.cachemiss_L3));
        return -1;
    }
    return 0;
}

// Counter fields are stored as deltas from the current baseline, and the other fields are copied
// as they stand. thread_count is kept raw; DumpLine clamps it.
void Preprocessor::SaveSample(const PERF_SAMPLE* s) {
    PERF_SAVE_RECORD& r = current_;
    r.timediff = s->timestamp_us - lastTimestamp_us_;
    const PerfThreadInfo& t0 = s->threads[0];
    r.threads[0].tid = t0.tid;
    r.threads[0].schedstat = t0.schedstat;
    r.threads[0].instruction = t0.instruction - lastInstruction_;
    r.threads[0].cycle = t0.cycle - lastCycle_;
    r.threads[0].cachemiss = t0.cachemiss - lastCachemiss_;
    r.threads[0].cachemiss_L2 = t0.cachemiss_L2 - lastCachemissL2_;
    r.threads[0].cachemiss_L3 = t0.cachemiss_L3 - lastCachemissL3_;
    r.cpu = s->cpu;
    r.clus = s->clus;
    std::memcpy(r.clus_freq, s->clus_freq, sizeof(r.clus_freq));
    std::memcpy(r.clus_req_freq, s->clus_req_freq, sizeof(r.clus_req_freq));
    r.clus1_cc_min = s->clus1_cc_min;
    r.clus1_cc_max = s->clus1_cc_max;
    r.clus1_orig_min = s->clus1_orig_min;
    r.clus1_orig_max = s->clus1_orig_max;
    r.fps_align_ns = s->fps_align_ns;
    r.gpu_freq = s->gpu_freq;
    r.ddr_freq = s->ddr_freq;
    r.reserved_04 = s->reserved_04;
    r.reserved_88 = s->reserved_88;
    r.volt = s->volt;
    r.current = s->current;
    r.ofps = s->ofps;
    r.boost_count = s->boost_count;
    r.notify_start_ts_us = s->notify_start_ts_us;
    r.notify_end_ts_us = s->notify_end_ts_us;
    std::memcpy(r.util, s->util, sizeof(r.util));
    r.skin_temp = s->skin_temp;
    std::memcpy(r.bt, s->bt, sizeof(r.bt));
    for (uint32_t i = 1; i < ReadableThreadCount(*s); ++i) {
        r.threads[i].tid = s->threads[i].tid;
        r.threads[i].schedstat = s->threads[i].schedstat;
    }
    r.thread_count = s->thread_count;
}

void Preprocessor::SavePredict(PREDICTION_DATA& prediction) {
    // A zero tid marks a row that SaveSample did not fill this round, because Update returned
    // earlier or dumping is off.
    if (current_.threads[0].tid == 0) return;
    // The forecast columns come from the prediction passed one call earlier, while allow_time and
    // the detector fields come from this call's prediction.
    current_.inst = previousPrediction_.inst;
    current_.cachemiss = previousPrediction_.cachemiss;
    current_.cachemiss_L2 = previousPrediction_.cachemiss_L2;
    current_.cachemiss_L3 = previousPrediction_.cachemiss_L3;
    current_.sel_cluster = previousPrediction_.sel_cluster;
    current_.sel_cpu_freq = previousPrediction_.sel_cpu_freq;
    current_.sel_ddr_freq = previousPrediction_.sel_ddr_freq;
    current_.allow_time = prediction.allow_time;
    current_.calibrator_info = prediction.calibrator_info;
    current_.efps_detector_info = prediction.efps_detector_info;
    current_.fps_long_term_info = prediction.fps_long_term_info;
    current_.fps_short_term_info = prediction.fps_short_term_info;
    current_.efps = prediction.efps;
    current_.calibrator_multithread = prediction.calibrator_multithread;
    pendingRows_.push_back(current_);
    previousPrediction_ = prediction;
    // Flush swaps the rows out for an empty vector, so capacity is reserved again for the next
    // batch.
    if (pendingRows_.size() == kDumpBatchRows && writer_ != nullptr) {
        writer_->Flush(pendingRows_);  // the writer owns the batch from here
        pendingRows_.reserve(kDumpBatchRows);
    }
}

}  // namespace durazozavid
}  // namespace android
