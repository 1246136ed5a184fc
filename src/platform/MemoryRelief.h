#pragma once

#include <QByteArrayList>

#include <cstddef>

// Hands the resident pages of files this process has mapped read-only back
// to the system: a library whose code is no longer running keeps every page
// it once touched counted against the process until the process ends. The
// pages stay in the system's file cache; a later use of the library faults
// them back in from there.
//
// Only pages that are the file's own are given up. A page the process has
// written to (relocations, or any copy made on write) holds data found
// nowhere else and stays, as does everything in writable mappings. Each page
// is judged from the system's page table just before it is given up; a file
// meant here is one no other thread unmaps meanwhile, as libraries are.
namespace MemoryRelief {

// Every read-only file mapping whose path contains one of `pathParts`; the
// bytes given back. Where the system does not offer this, nothing happens
// and the answer is 0.
std::size_t handBackFilePages(const QByteArrayList& pathParts);

} // namespace MemoryRelief
