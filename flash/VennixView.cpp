#include "flash/VennixView.h"

#include <stdexcept>

std::int32_t CVennixView::LoadImage(const std::string& path) {
    return ::LoadImage(path, m_pImage);
}

PortDevice& CVennixView::Port() {
    if (!m_pPort)
        throw std::logic_error("CVennixView: no port behind the view");
    return *m_pPort;
}
