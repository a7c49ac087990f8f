// What the tests of the layout filters (n-up and booklet) share: a job builder that turns
// media the way a printer's paper table would and can be put into job mode, media of
// Letter and A4 in dots, settings states, and a flat view of a command stream.
#pragma once

#include "graphics/GCommand.h"
#include "graphics/GCommandComposite.h"
#include "graphics/GJobCommandBuilder.h"
#include "graphics/GJobPeripheral.h"
#include "model/GAttributeComposite.h"
#include "model/GMedia.h"
#include "model/GState.h"
#include "model/GValueAttribute.h"
#include "persist/GCountedPtr.h"
#include "persist/MChildIterator.h"

#include <memory>
#include <string>
#include <vector>

namespace layout {

// Letter at 600 dots per inch: 5,100 x 6,600 with 120 dots of margin on every side.
inline GMedia Letter(LONG rotation = 0, const char* mediaType = "Plain", uint32_t key = 259) {
    const bool turned = rotation % 180 != 0;
    const GShortPair paper = turned ? GShortPair{6600, 5100} : GShortPair{5100, 6600};
    const GShortPair printable = turned ? GShortPair{6360, 4860} : GShortPair{4860, 6360};
    return GMedia("Letter", paper, printable, {120, 120}, rotation, 2, 600, 600, key, 0, "",
                  mediaType);
}

// A media of any paper and printable size, origin (ox, oy).
inline GMedia MediaOf(SHORT width, SHORT height, SHORT pw, SHORT ph, SHORT ox, SHORT oy,
                      LONG rotation = 0, uint32_t key = 259) {
    return GMedia("Custom", {width, height}, {pw, ph}, {ox, oy}, rotation, 9, 600, 600, key, 0, "",
                  "Plain");
}

// A peripheral that only says which output driver it holds.
class DriverPeripheral : public GJobPeripheral {
public:
    GCountedPtr Process(GCommand* command) override { return GCountedPtr(command); }
    void Reset() override {}
    BOOL QueryJobMode() override { return 1; }
    GScale GetScale(GState*, GState*, uint32_t) override { return {}; }
    bool OutputDriverIsClassId(KvClassId id) override { return id == driver || id == 765; }
    KvClassId OutputDriverClassId() override { return driver; }
    MPersistentObject* GetConfiguration() override { return nullptr; }
    KvClassId driver = 788;
};

// A builder whose paper table knows Letter only, and turns it as Letter above turns.
class LayoutBuilder : public GJobCommandBuilder {
public:
    DWORD GetObjectId() const override { return 0x51; }
    GState* GetJobSettings() override { return &settings; }
    DWORD GetJobFlags() const override { return flags; }
    GJobPeripheral* GetJobPeripheral() override { return &peripheral; }
    // Letter (media id 2) only.
    GMedia* MakeMedia(WORD id, WORD, WORD, LONG rotation) override {
        ++mediaMade;
        if (!turnsMedia || id != 2)
            return nullptr;
        return new GMedia(Letter(rotation));
    }
    // Job mode: PostScript output, flag 0x20000 and a booklet or n-up setting.
    void EnterJobMode() {
        flags = 0x20000;
        peripheral.driver = 768;
        settings.AddChild(new GValueAttribute(1, 279));
        Setup();
    }

    GState settings{360};
    DriverPeripheral peripheral;
    DWORD flags = 0;
    bool turnsMedia = true;
    int mediaMade = 0;
};

// A settings state of key 246 (a document's) holding n-up settings 329 {266, 267, 268}
// unless pages is 0, and the media and orientation given.
inline GState* DocumentState(SHORT pages, SHORT order = 0, SHORT frames = 0,
                             const GMedia* media = nullptr, SHORT orientation = 0) {
    auto* state = new GState(246);
    if (pages != 0) {
        auto* layout = new GAttributeComposite;
        layout->SetKey(329);
        layout->AddChild(new GValueAttribute(pages, 266));
        layout->AddChild(new GValueAttribute(frames, 267));
        layout->AddChild(new GValueAttribute(order, 268));
        state->AddChild(layout);
    }
    if (media)
        state->AddChild(new GMedia(*media));
    state->AddChild(new GValueAttribute(orientation, 265));
    return state;
}

// A page state (key 256) with the media and orientation given.
inline GState* PageState(const GMedia& media, SHORT orientation = 0) {
    auto* state = new GState(256);
    state->AddChild(new GValueAttribute(orientation, 265));
    state->AddChild(new GMedia(media));
    return state;
}

// Every command of a stream, composites opened (at any depth), in order.
inline void Flatten(MPersistentObject* object, std::vector<GCountedPtr>& out) {
    auto* command = AsCommand(object);
    if (!command)
        return;
    if (command->classId() != GCommandComposite::kClassId) {
        out.emplace_back(command);
        return;
    }
    const std::unique_ptr<MChildIterator> members(command->NewChildIterator());
    while (members && members->Advance())
        Flatten(members->Current(), out);
}

inline std::vector<GCountedPtr> Flat(const GCountedPtr& result) {
    std::vector<GCountedPtr> out;
    Flatten(result.Get(), out);
    return out;
}

// The kinds of a flat stream, joined by spaces: DS and DE document start and end, PS and PE
// page start and end, N null, X no command, R rectangle, B pass break, E error, else the id.
inline std::string Names(const std::vector<GCountedPtr>& commands) {
    std::string names;
    for (const GCountedPtr& command : commands) {
        if (!names.empty())
            names += ' ';
        switch (command->classId()) {
        case 705:
            names += "DS";
            break;
        case 706:
            names += "DE";
            break;
        case 709:
            names += "PS";
            break;
        case 710:
            names += "PE";
            break;
        case 712:
            names += "N";
            break;
        case 715:
            names += "X";
            break;
        case 659:
            names += "R";
            break;
        case 718:
            names += "B";
            break;
        case 714:
            names += "E";
            break;
        default:
            names += std::to_string(command->classId());
            break;
        }
    }
    return names;
}

// The body of a command held by a counted reference.
inline MPersistentObject* Body(const GCountedPtr& command) {
    GCommand* held = AsCommand(command.Get());
    return held ? held->GetBody() : nullptr;
}

inline SHORT ValueIn(MPersistentObject* in, uint32_t key, SHORT missing = -999) {
    auto* value = in ? dynamic_cast<GValueAttribute*>(in->FindByKey(key)) : nullptr;
    return value ? value->GetValue() : missing;
}

} // namespace layout
