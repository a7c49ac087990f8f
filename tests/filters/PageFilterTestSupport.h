// What the tests of the page-settings filters share: a job command builder that answers a
// printer configuration of the test's making, settings bodies built from key and value
// lists, media, and a look into what a filter answers.
#pragma once

#include "filters/GFilter.h"
#include "graphics/GCommandComposite.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GJobCommandBuilder.h"
#include "graphics/GPageCommand.h"
#include "graphics/GTransformAttribute.h"
#include "kv/KvWString.h"
#include "model/GConfiguration.h"
#include "model/GMedia.h"
#include "model/GMediaPool.h"
#include "model/GState.h"
#include "model/GValueAttribute.h"

#include <initializer_list>
#include <utility>
#include <vector>

namespace pagefilters {

class TestBuilder : public GJobCommandBuilder {
public:
    TestBuilder() { configuration.AddChild(new GMediaPool(189)); }
    DWORD GetObjectId() const override { return 11; }
    MPersistentObject* GetJobConfiguration() override { return &configuration; }

    void SetConfigurationValue(uint32_t key, SHORT value) {
        configuration.AddChild(new GValueAttribute(value, key));
    }
    GMediaPool& Pool() { return *MClassCast<GMediaPool>(configuration.FindByKey(189)); }

    GConfiguration configuration{198};
};

using Values = std::initializer_list<std::pair<uint32_t, SHORT>>;

// A media of the test's making at 600 dpi, rotation 0, key 259.
inline GMedia* MakeMedia(WORD id, GShortPair paper, GShortPair printable, GShortPair origin,
                         const char* type = "") {
    return new GMedia(KvCString("paper"), paper, printable, origin, 0, id, 600, 600, 259, 0,
                      KvCString(), KvCString(type));
}

// A settings state of key holding the values and then the other attributes given.
inline GState* MakeState(uint32_t key, Values values,
                         std::initializer_list<MPersistentObject*> others = {}) {
    auto* state = new GState(key);
    for (const auto& [valueKey, value] : values)
        state->AddChild(new GValueAttribute(value, valueKey));
    for (MPersistentObject* other : others)
        state->AddChild(other);
    return state;
}

inline GDocumentStart* MakeDocumentStart(GJobCommandBuilder* builder, GState* state) {
    return new GDocumentStart(KvWString(), KvWString(), builder, state, 0);
}

inline GPageStart* MakePageStart(GState* state) { return new GPageStart(state, 0); }

// The members of what a filter answered (the command itself when it is no composite).
inline std::vector<GCommand*> Members(const GCountedPtr& answer) {
    std::vector<GCommand*> members;
    auto* composite = dynamic_cast<GCommandComposite*>(answer.Get());
    if (!composite) {
        members.push_back(AsCommand(answer.Get()));
        return members;
    }
    for (uint32_t i = 0; i < composite->ChildCount(); ++i)
        members.push_back(AsCommand(composite->MemberAt(i)));
    return members;
}

inline GValueAttribute* ValueIn(MPersistentObject* body, uint32_t key) {
    return body ? MClassCast<GValueAttribute>(body->FindByKey(key)) : nullptr;
}

inline GTransformAttribute* TransformIn(MPersistentObject* body) {
    return body ? MClassCast<GTransformAttribute>(body->FindByClassId(103)) : nullptr;
}

inline GMedia* MediaIn(MPersistentObject* body) {
    return body ? MClassCast<GMedia>(body->FindByKey(259)) : nullptr;
}

} // namespace pagefilters
