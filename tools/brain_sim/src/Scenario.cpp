/*
 * Parses a line-based scenario text into a Scenario and answers time-based questions about it.
 * Each line starts with a directive word, '#' begins a comment, and scene lines carry key=value
 * fields. Scenes play back to back. Temperature points are interpolated linearly, while throttle
 * and render-thread entries act as step functions sorted by their first value. Parsing stops at
 * the first bad line and reports its number.
 */
#include "brain_sim/Scenario.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>

namespace brain_sim {

namespace {

// The whole text must be consumed, so "1.5x" is rejected.
bool ToDouble(const std::string& text, double* out) {
    if (text.empty()) return false;
    char* end = nullptr;
    *out = std::strtod(text.c_str(), &end);
    return end != nullptr && *end == '\0';
}

// Comma-separated positive numbers.
bool ToDoubles(const std::string& text, std::vector<double>* out) {
    std::istringstream in(text);
    std::string item;
    out->clear();
    double value;
    // An empty item such as the middle of "1,,2", a zero or a negative value rejects the whole
    // list; an empty text also fails.
    while (std::getline(in, item, ',')) {
        if (!ToDouble(item, &value) || value <= 0) return false;
        out->push_back(value);
    }
    return !out->empty();
}

// Fields that the line does not mention keep the values Scene already holds.
bool ParseScene(std::istringstream& in, Scene* scene, std::string* why) {
    if (!(in >> scene->name)) {
        *why = "scene without a name";
        return false;
    }
    std::map<std::string, double*> keys = {{"duration_s", &scene->duration_s},
                                           {"inst", &scene->inst},
                                           {"l2", &scene->l2},
                                           {"l3", &scene->l3},
                                           {"var", &scene->var},
                                           {"swing", &scene->swing},
                                           {"swing_period_s", &scene->swing_period_s}};
    // fps goes through the same double map and is truncated afterwards, so fps=29.9 becomes 29.
    double fps = 0;
    keys["fps"] = &fps;
    std::string pair;
    while (in >> pair) {
        const size_t eq = pair.find('=');
        // ipc is handled before the map lookup because its value is a list, not one number.
        if (eq != std::string::npos && pair.substr(0, eq) == "ipc") {
            if (ToDoubles(pair.substr(eq + 1), &scene->ipc)) continue;
            *why = "bad scene field '" + pair + "'";
            return false;
        }
        const auto key = keys.find(pair.substr(0, eq));
        // A pair without '=' or with an unknown key is rejected; a key given twice keeps its last
        // value.
        if (eq == std::string::npos || key == keys.end() ||
            !ToDouble(pair.substr(eq + 1), key->second)) {
            *why = "bad scene field '" + pair + "'";
            return false;
        }
    }
    scene->fps = static_cast<int>(fps);
    // Validation runs after every field is read, so field order on the line does not matter.
    if (scene->duration_s <= 0 || scene->inst <= 0 || scene->l2 < 0 || scene->l3 < 0 ||
        scene->var < 0 || scene->swing < 0 || scene->swing_period_s <= 0 || fps < 0) {
        *why = "scene '" + scene->name + "' needs duration_s > 0, inst > 0 and no negative field";
        return false;
    }
    return true;
}

template <typename T>
void SortByFirst(std::vector<std::pair<double, T>>& v) {
    // The sort is stable, so entries with equal times or thresholds keep their file order, and in
    // the step lookups the later one wins.
    std::stable_sort(v.begin(), v.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

}  // namespace

bool ParseScenario(const std::string& text, Scenario* out, std::string* error) {
    // The result is built in a local copy, so *out is untouched when parsing fails.
    Scenario s;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        line = line.substr(0, line.find('#'));
        std::istringstream in(line);
        std::string word;
        // Blank and comment-only lines are skipped but still counted, so reported line numbers
        // match the file.
        if (!(in >> word)) continue;
        std::string why;
        bool ok = true;
        if (word == "refresh_hz") {
            ok = static_cast<bool>(in >> s.refresh_hz) && s.refresh_hz > 0;
        } else if (word == "seed") {
            ok = static_cast<bool>(in >> s.seed);
        } else if (word == "package") {
            ok = static_cast<bool>(in >> s.package);
        } else if (word == "model_noise") {
            ok = static_cast<bool>(in >> s.model_noise) && s.model_noise >= 0;
        } else if (word == "ipc") {
            std::vector<double> ipc;
            // Numbers are read until the first non-number, and any text after it is ignored.
            double value;
            while (in >> value) ipc.push_back(value);
            ok =
                !ipc.empty() && std::all_of(ipc.begin(), ipc.end(), [](double v) { return v > 0; });
            if (ok) s.physics.ipc = ipc;
        } else if (word == "l2_miss_cycles") {
            ok = static_cast<bool>(in >> s.physics.l2_miss_cycles) && s.physics.l2_miss_cycles >= 0;
        } else if (word == "l3_miss_ns") {
            // The top-DDR latency comes first; the lowest-DDR latency must be no smaller.
            ok = static_cast<bool>(in >> s.physics.l3_miss_top_ns >> s.physics.l3_miss_lowest_ns) &&
                 s.physics.l3_miss_top_ns >= 0 &&
                 s.physics.l3_miss_lowest_ns >= s.physics.l3_miss_top_ns;
        } else if (word == "frame_overhead_us") {
            ok = static_cast<bool>(in >> s.physics.frame_overhead_us) &&
                 s.physics.frame_overhead_us >= 0;
        } else if (word == "scene") {
            Scene scene;
            ok = ParseScene(in, &scene, &why);
            if (ok) s.scenes.push_back(scene);
        } else if (word == "temperature") {
            double t, c;
            ok = static_cast<bool>(in >> t >> c);
            if (ok) s.temperature.emplace_back(t, c);
        } else if (word == "throttle") {
            double c;
            int khz;
            ok = static_cast<bool>(in >> c >> khz) && khz > 0;
            if (ok) s.throttle.emplace_back(c, khz);
        } else if (word == "render_thread") {
            double t;
            uint32_t tid;
            ok = static_cast<bool>(in >> t >> tid) && tid != 0;
            if (ok) s.render_threads.emplace_back(t, tid);
        } else {
            why = "unknown directive '" + word + "'";
            ok = false;
        }
        if (!ok) {
            *error = "line " + std::to_string(number) + ": " + (why.empty() ? "bad " + word : why);
            return false;
        }
    }
    if (s.scenes.empty()) {
        *error = "no scene";
        return false;
    }
    SortByFirst(s.temperature);
    SortByFirst(s.throttle);
    SortByFirst(s.render_threads);
    *out = s;
    return true;
}

double Scenario::Duration_s() const {
    double total = 0;
    for (const Scene& scene : scenes) total += scene.duration_s;
    return total;
}

// Scenes cover consecutive spans. With durations 10 and 5, t=12 falls in the second scene, and any
// t of 15 or more also returns the last scene.
const Scene& Scenario::SceneAt(double t_s) const {
    double end = 0;
    for (const Scene& scene : scenes) {
        end += scene.duration_s;
        if (t_s < end) return scene;
    }
    return scenes.back();
}

double Scenario::TemperatureAt(double t_s) const {
    // With no temperature points the temperature is a constant 30.
    if (temperature.empty()) return 30.0;
    if (t_s <= temperature.front().first) return temperature.front().second;
    for (size_t i = 1; i < temperature.size(); ++i) {
        const auto& [t1, c1] = temperature[i];
        if (t_s <= t1) {
            const auto& [t0, c0] = temperature[i - 1];
            // With points (0,30) and (60,45), t=20 gives 30 + 15*20/60 = 35. Points with equal
            // times return the later value instead of dividing by zero.
            return t1 == t0 ? c1 : c0 + (c1 - c0) * (t_s - t0) / (t1 - t0);
        }
    }
    return temperature.back().second;
}

int Scenario::ThrottleKhzAt(double celsius) const {
    int cap = 0;
    for (const auto& [c, khz] : throttle) {
        // The cap is the entry for the highest threshold reached. With (40,2000000) and
        // (50,1500000), 45 C gives 2000000. A result of 0 means no cap.
        if (celsius >= c) cap = khz;
    }
    return cap;
}

uint32_t Scenario::RenderTidAt(double t_s) const {
    // Before the first render_thread entry takes effect, the tid is 1000.
    uint32_t tid = 1000;
    for (const auto& [t, id] : render_threads) {
        if (t_s >= t) tid = id;
    }
    return tid;
}

}  // namespace brain_sim
