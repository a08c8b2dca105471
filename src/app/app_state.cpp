#include "app/app_state.h"

#include <utility>

namespace quillorn {
namespace {

std::shared_ptr<const ByteBuffer> EmptyImage() {
    return std::make_shared<const ByteBuffer>();
}

}  // namespace

AppState::AppState(std::shared_ptr<Settings> settings)
    : m_settings(std::move(settings)), m_currentImage(EmptyImage()) {}

void AppState::setCurrentImage(std::shared_ptr<const ByteBuffer> image) {
    m_currentImage = image ? std::move(image) : EmptyImage();
}

}  // namespace quillorn
