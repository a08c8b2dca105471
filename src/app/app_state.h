#pragma once

#include <memory>

#include "codec/byte_buffer.h"
#include "settings/settings.h"

namespace quillorn {

// The program-wide state, one instance from start-up to exit. The settings object and each
// image are held through shared pointers: a recognition worker keeps its own references, so a
// new selection or the end of the window never frees what the worker still reads.
class AppState {
public:
    explicit AppState(std::shared_ptr<Settings> settings);

    Settings& settings() const { return *m_settings; }
    std::shared_ptr<Settings> sharedSettings() const { return m_settings; }

    // Never null: an empty buffer until the first completed selection. GUI thread only; a worker
    // is handed its copy of the pointer when it starts.
    std::shared_ptr<const ByteBuffer> currentImage() const { return m_currentImage; }
    void setCurrentImage(std::shared_ptr<const ByteBuffer> image);

private:
    std::shared_ptr<Settings> m_settings;
    std::shared_ptr<const ByteBuffer> m_currentImage;
};

}  // namespace quillorn
