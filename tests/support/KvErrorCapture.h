// Installs an error handler that records the texts of the errors raised while it is in
// scope (the library's default handler would end the process), and puts the previous
// handler back at the end of the scope.
#pragma once

#include "kv/KvError.h"

#include <string>
#include <typeinfo>
#include <vector>

class KvErrorCapture {
public:
    struct Entry {
        std::string text;
        const std::type_info* type;
    };

    KvErrorCapture() : previous_(KvSetErrorHandler(&KvErrorCapture::handle)) {
        outer_ = current_;
        current_ = this;
    }
    ~KvErrorCapture() {
        current_ = outer_;
        KvSetErrorHandler(previous_);
    }
    KvErrorCapture(const KvErrorCapture&) = delete;
    KvErrorCapture& operator=(const KvErrorCapture&) = delete;

    const std::vector<Entry>& errors() const { return errors_; }
    size_t count() const { return errors_.size(); }
    std::string last() const { return errors_.empty() ? std::string() : errors_.back().text; }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const Entry& e : errors_)
            out.push_back(e.text);
        return out;
    }
    void clear() { errors_.clear(); }

private:
    static void handle(const KvError& error) {
        if (current_)
            current_->errors_.push_back({error.text() ? error.text() : "", &typeid(error)});
    }

    static inline thread_local KvErrorCapture* current_ = nullptr;
    KvErrorHandler previous_;
    KvErrorCapture* outer_ = nullptr;
    std::vector<Entry> errors_;
};
