/*
 * Directory_t forwards every call to a DirectoryImpl_t, which is built, and the directory loaded,
 * in the constructor. Its iterator walks the implementation's name-ordered file map and keeps a
 * File_t handle on the current entry.
 */
#include "dsk/DSK_Directory.h"

#include "dsk/DSK_DirectoryImpl.h"

namespace dsk {

Directory_t::Iterator_t::Iterator_t(FileMap_t::const_iterator at, FileMap_t::const_iterator end)
    : m_at(at), m_end(end)
{
    if (m_at != m_end)
        m_handle = File_t(*m_at->second);
}

Directory_t::Iterator_t& Directory_t::Iterator_t::operator++()
{
    ++m_at;
    // The handle is rebuilt on each step so it names the current file. Past the last file it
    // becomes an empty File_t, which is what an end iterator holds.
    m_handle = m_at != m_end ? File_t(*m_at->second) : File_t();
    return *this;
}

Directory_t::Directory_t(FileBuffer_t& directoryFile) : Directory_t(directoryFile, 0) {}

Directory_t::Directory_t(FileBuffer_t& directoryFile, unsigned depth)
    : m_impl(std::make_unique<DirectoryImpl_t>(*this, directoryFile, depth))
{
}

Directory_t::~Directory_t() = default;

Directory_t::Iterator_t Directory_t::Begin() const
{
    return Iterator_t(m_impl->Files().begin(), m_impl->Files().end());
}

Directory_t::Iterator_t Directory_t::End() const { return Iterator_t(m_impl->Files().end(), m_impl->Files().end()); }

std::size_t Directory_t::GetFileCount() const { return m_impl->Files().size(); }

FileBuffer_t* Directory_t::FindFile(const std::string& name) const { return m_impl->FindFile(name); }

FileBuffer_t& Directory_t::CreateFile(const std::string& name, bool directory)
{
    return m_impl->CreateFile(name, directory);
}

Directory_t* Directory_t::FindSubDirectory(const std::string& name) const { return m_impl->FindSubDirectory(name); }

void Directory_t::Flush() { m_impl->Flush(); }

} // namespace dsk
