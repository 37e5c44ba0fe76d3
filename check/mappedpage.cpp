#include "check/mappedpage.h"

#include "site/disk.h"
#include "site/pagetext.h"

MappedPage::MappedPage(const std::string& onDiskPath) {
    disk::File file;
    if (!file.OpenOnDisk(onDiskPath) || file.Length() < int64_t(kMapFrom))
        return;
    // Only a mapping is worth having: a copy in memory is what the pieces avoid.
    void* probe = file.Map(1);
    if (!probe)
        return;
    disk::CurrentFileSystem().Unmap(probe, 1);
    m_text = PageText::Load(file, file.Length(), true);
}

MappedPage::~MappedPage() = default;

std::string_view MappedPage::Text() const {
    return m_text ? std::string_view(m_text->Data(), m_text->Size()) : std::string_view();
}
