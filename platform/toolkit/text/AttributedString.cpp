/*
 * Keeps the runs as a sorted list that covers the text without gaps, and finds the run holding an
 * index with a binary search on run starts. An edit first splits runs at both ends of its range,
 * then changes the runs that now lie wholly inside it, then calls coalesce to drop empty runs and
 * merge equal neighbours. Appending shifts the other string's runs past the current text and
 * coalesces at the seam. Empty text gets no runs at all.
 */
#include "platform/toolkit/text/AttributedString.h"

#include <algorithm>
#include <cassert>

namespace platform {

TextAttributes TextAttributes::mergedWith(const TextAttributes& other) const {
    TextAttributes merged = *this;
    // Copies an attribute only when `other` sets it, so anything `other` leaves unset keeps this
    // value.
    auto take = [](auto& into, const auto& from) {
        if (from) {
            into = from;
        }
    };
    take(merged.font, other.font);
    take(merged.foregroundColor, other.foregroundColor);
    take(merged.underline, other.underline);
    take(merged.strokeWidth, other.strokeWidth);
    take(merged.strokeColor, other.strokeColor);
    take(merged.paragraph, other.paragraph);
    return merged;
}

AttributedString::AttributedString(QString text, TextAttributes attributes) : text_(std::move(text)) {
    if (!text_.isEmpty()) {
        // No run for empty text, so the runs always cover exactly the text's length.
        runs_.push_back(Run{0, length(), std::move(attributes)});
    }
}

const TextAttributes& AttributedString::attributesAt(int index, Run* effectiveRun) const {
    assert(index >= 0 && index < length());
    // upper_bound gives the first run starting after `index`, and the one before it holds `index`;
    // the precondition means there is a run starting at 0, so std::prev stays in range.
    const auto it =
        std::upper_bound(runs_.begin(), runs_.end(), index, [](int i, const Run& run) { return i < run.start; });
    const Run& run = *std::prev(it);
    if (effectiveRun) {
        *effectiveRun = run;
    }
    return run.attributes;
}

void AttributedString::splitAt(int index) {
    // The text's ends are already run boundaries; this also leaves empty text, which has no runs,
    // alone.
    if (index <= 0 || index >= length()) {
        return;
    }
    auto it = std::upper_bound(runs_.begin(), runs_.end(), index, [](int i, const Run& run) { return i < run.start; });
    Run& run = *std::prev(it);
    if (run.start == index) {
        return;
    }
    // A run {2, 6} split at 5 becomes {2, 3} followed by this tail {5, 3}.
    Run tail{index, run.start + run.length - index, run.attributes};
    run.length = index - run.start;
    // Inserting at `it`, just after the split run, keeps the runs ordered; `run` must be shortened
    // before the insert, which can invalidate it.
    runs_.insert(it, std::move(tail));
}

void AttributedString::coalesce() {
    std::vector<Run> merged;
    merged.reserve(runs_.size());
    for (Run& run : runs_) {
        if (run.length == 0) {
            continue;
        }
        if (!merged.empty() && merged.back().attributes == run.attributes) {
            merged.back().length += run.length;
        } else {
            merged.push_back(std::move(run));
        }
    }
    runs_ = std::move(merged);
}

void AttributedString::updateAttributes(int start, int length, const std::function<void(TextAttributes&)>& change) {
    assert(start >= 0 && length >= 0 && start + length <= this->length());
    if (length == 0) {
        return;
    }
    // Once both ends are split, every run lies wholly inside or wholly outside the range, so
    // testing a run's start is enough.
    splitAt(start);
    splitAt(start + length);
    for (Run& run : runs_) {
        if (run.start >= start && run.start < start + length) {
            change(run.attributes);
        }
    }
    // The change can make a run equal to its neighbour or leave a zero-length run, and coalesce
    // removes both.
    coalesce();
}

void AttributedString::addAttributes(const TextAttributes& attributes, int start, int length) {
    updateAttributes(start, length, [&](TextAttributes& run) { run = run.mergedWith(attributes); });
}

void AttributedString::setAttributes(const TextAttributes& attributes, int start, int length) {
    updateAttributes(start, length, [&](TextAttributes& run) { run = attributes; });
}

void AttributedString::append(const AttributedString& other) {
    const int offset = length();
    text_ += other.text_;
    for (Run run : other.runs_) {
        // Shifts the appended runs by the old length: "ab" + "cd" turns the second string's run
        // {0, 2} into {2, 2}.
        run.start += offset;
        runs_.push_back(std::move(run));
    }
    coalesce();
}

void AttributedString::append(const QString& text, const TextAttributes& attributes) {
    append(AttributedString(text, attributes));
}

} // namespace platform
