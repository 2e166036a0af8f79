// Handles and their interfaces, protocol-notify registrations, LocateHandle and LocateProtocol.
// Each protocol's interfaces form one list in installation order. A registration keeps a cursor
// into that list, starting at its head, so the first LocateHandle(ByRegisterNotify) after an
// installation also hands out interfaces installed before the registration (oldest first), one
// handle per call, as the firmware this models does. A reinstalled interface moves to the end.
#include "sim/firmware/firmware.h"

namespace sim {

// A handle is the address of its HandleRecord. It is compared and not dereferenced, so an
// arbitrary value simply yields null, as does a handle whose last interface was removed.
HandleRecord *Firmware::FindHandle(EFI_HANDLE Handle) const {
  for (const auto &H : AllHandles) {
    if (H.get() == Handle && !H->Deleted) {
      return H.get();
    }
  }
  return nullptr;
}

// Unlike FindHandle, this also finds deleted handles, so a trace can still name them. An unknown
// handle gives 0.
uint64_t Firmware::HandleId(EFI_HANDLE Handle) const {
  for (const auto &H : AllHandles) {
    if (H.get() == Handle) {
      return H->Id;
    }
  }
  return 0;
}

// Handles come out in installation order, each once, because InstallProtocolInterface refuses a
// protocol the handle already has.
std::vector<EFI_HANDLE> Firmware::HandlesWith(const EFI_GUID &Protocol) const {
  std::vector<EFI_HANDLE> Out;
  for (const auto &E : Interfaces) {
    if (GuidEquals(E.Protocol, Protocol)) {
      Out.push_back(E.Handle);
    }
  }
  return Out;
}

// Queues the event of each live registration for the protocol. Callers hold the TPL at TPL_NOTIFY
// around this, so that the notifications wait until the level is restored.
void Firmware::NotifyInstalled(const EFI_GUID &Protocol) {
  for (const auto &R : AllRegistrations) {
    if (!R->Dropped && GuidEquals(R->Protocol, Protocol)) {
      Enqueue(R->Event);
    }
  }
}

// Adds the interface both to the handle's own list, which HandleProtocol searches, and to the
// global list, which the locate services search. The two must change together.
EFI_STATUS Firmware::InstallProtocolInterface(EFI_HANDLE *Handle, const EFI_GUID &Protocol, VOID *Interface) {
  if (Handle == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  HandleRecord *H = nullptr;
  // A null *Handle asks for a new handle. The record is held by unique_ptr, so its address stays
  // valid as the handle when AllHandles grows.
  if (*Handle == nullptr) {
    auto Fresh = std::make_unique<HandleRecord>();
    Fresh->Id = NextId++;
    H = Fresh.get();
    AllHandles.push_back(std::move(Fresh));
  } else {
    H = FindHandle(*Handle);
    if (H == nullptr) {
      return EFI_INVALID_PARAMETER;
    }
    for (const auto &[Guid, Iface] : H->Interfaces) {
      if (GuidEquals(Guid, Protocol)) {
        return EFI_INVALID_PARAMETER;
      }
    }
  }
  H->Interfaces.push_back({Protocol, Interface});
  // The rising sequence number is what registration cursors are compared with; appending keeps the
  // list sorted by it.
  Interfaces.push_back({Protocol, H, Interface, ++InstallSeq});
  *Handle = H;
  EFI_TPL Old = RaiseTpl(TPL_NOTIFY);
  NotifyInstalled(Protocol);
  RestoreTpl(Old);
  return EFI_SUCCESS;
}

// Old must be the very pointer now installed, otherwise the result is EFI_NOT_FOUND and nothing
// changes.
EFI_STATUS Firmware::ReinstallProtocolInterface(EFI_HANDLE Handle, const EFI_GUID &Protocol, VOID *Old, VOID *New) {
  HandleRecord *H = FindHandle(Handle);
  if (H == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  for (auto It = Interfaces.begin(); It != Interfaces.end(); ++It) {
    if (It->Handle == H && GuidEquals(It->Protocol, Protocol) && It->Interface == Old) {
      Interfaces.erase(It);
      for (auto &[Guid, Iface] : H->Interfaces) {
        if (GuidEquals(Guid, Protocol)) {
          Iface = New;
        }
      }
      // A new sequence number makes the interface count as fresh: with entries 1, 2 and 3,
      // reinstalling the first gives it 4, so a registration whose cursor is at 3 finds it again.
      Interfaces.push_back({Protocol, H, New, ++InstallSeq});
      EFI_TPL Saved = RaiseTpl(TPL_NOTIFY);
      NotifyInstalled(Protocol);
      RestoreTpl(Saved);
      // The erase and push_back above invalidate It, so the loop must not continue.
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

// Removes the entry from both lists when handle, protocol and interface pointer all match. No
// event is queued.
EFI_STATUS Firmware::UninstallProtocolInterface(EFI_HANDLE Handle, const EFI_GUID &Protocol, VOID *Interface) {
  HandleRecord *H = FindHandle(Handle);
  if (H == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  for (auto It = Interfaces.begin(); It != Interfaces.end(); ++It) {
    if (It->Handle == H && GuidEquals(It->Protocol, Protocol) && It->Interface == Interface) {
      Interfaces.erase(It);
      std::erase_if(H->Interfaces, [&](const auto &P) { return GuidEquals(P.first, Protocol); });
      if (H->Interfaces.empty()) {
        // A handle without interfaces ceases to exist for FindHandle, but its record is kept so
        // that HandleId can still resolve it.
        H->Deleted = true;
      }
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

// An invalid handle and a valid handle lacking the protocol give different errors; both set
// *Interface to null.
EFI_STATUS Firmware::HandleProtocol(EFI_HANDLE Handle, const EFI_GUID *Protocol, VOID **Interface) {
  if (Protocol == nullptr || Interface == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  HandleRecord *H = FindHandle(Handle);
  if (H == nullptr) {
    *Interface = nullptr;
    return EFI_INVALID_PARAMETER;
  }
  for (const auto &[Guid, Iface] : H->Interfaces) {
    if (GuidEquals(Guid, *Protocol)) {
      *Interface = Iface;
      return EFI_SUCCESS;
    }
  }
  *Interface = nullptr;
  return EFI_UNSUPPORTED;
}

// The address of the registration record serves as the caller's key for LocateHandle and
// LocateProtocol. Registering queues nothing for interfaces that are already installed.
EFI_STATUS Firmware::RegisterProtocolNotify(const EFI_GUID *Protocol, EFI_EVENT Event, VOID **Registration) {
  EventRecord *E = FindEvent(Event);
  if (Protocol == nullptr || Registration == nullptr || E == nullptr || E->Closed) {
    return EFI_INVALID_PARAMETER;
  }
  auto R = std::make_unique<NotifyRegistration>();
  R->Protocol = *Protocol;
  R->Event = E;
  *Registration = R.get();
  AllRegistrations.push_back(std::move(R));
  return EFI_SUCCESS;
}

// Interfaces is sorted by Seq, so the first match is the oldest entry past the cursor. The pointer
// refers into the vector and is good only until Interfaces changes.
const Firmware::InterfaceEntry *Firmware::NextAfter(const EFI_GUID &Protocol, uint64_t Cursor) const {
  for (const auto &E : Interfaces) {
    if (E.Seq > Cursor && GuidEquals(E.Protocol, Protocol)) {
      return &E;
    }
  }
  return nullptr;
}

EFI_STATUS Firmware::LocateHandle(EFI_LOCATE_SEARCH_TYPE SearchType, const EFI_GUID *Protocol, VOID *SearchKey,
                                  UINTN *BufferSize, EFI_HANDLE *Buffer) {
  // A null Buffer is allowed with a size of 0, which is how a caller asks for the size needed.
  if (BufferSize == nullptr || (*BufferSize > 0 && Buffer == nullptr)) {
    return EFI_INVALID_PARAMETER;
  }
  std::vector<EFI_HANDLE> Found;
  NotifyRegistration *Key = nullptr;
  const InterfaceEntry *Next = nullptr;
  switch (SearchType) {
    case ByRegisterNotify:
      for (const auto &R : AllRegistrations) {
        if (R.get() == SearchKey) {
          Key = R.get();
        }
      }
      if (Key == nullptr || Key->Dropped) {
        return EFI_INVALID_PARAMETER;
      }
      // The registration's own protocol is searched and the Protocol argument is ignored. The
      // cursor is not moved yet.
      Next = NextAfter(Key->Protocol, Key->Cursor);
      if (Next != nullptr) {
        Found.push_back(Next->Handle);
      }
      break;
    case ByProtocol:
      if (Protocol == nullptr) {
        return EFI_INVALID_PARAMETER;
      }
      Found = HandlesWith(*Protocol);
      break;
    // Inside the class the member AllHandles hides the enumerator of the same name, hence the two
    // different qualifiers.
    case ::AllHandles:
      for (const auto &H : this->AllHandles) {
        if (!H->Deleted) {
          Found.push_back(H.get());
        }
      }
      break;
    default:
      return EFI_INVALID_PARAMETER;
  }
  if (Found.empty()) {
    return EFI_NOT_FOUND;
  }
  UINTN Needed = Found.size() * sizeof(EFI_HANDLE);
  // Sizes are in bytes: three handles of 8 bytes need 24, and a smaller buffer gets that figure
  // back with no handle copied.
  if (*BufferSize < Needed) {
    *BufferSize = Needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  *BufferSize = Needed;
  for (size_t I = 0; I < Found.size(); ++I) {
    Buffer[I] = Found[I];
  }
  // The cursor moves only once the handle has been delivered, so a caller retrying after
  // EFI_BUFFER_TOO_SMALL gets the same one. Next can't be null here, since an empty Found has
  // already returned.
  if (Key != nullptr) {
    Key->Cursor = Next->Seq;
  }
  return EFI_SUCCESS;
}

// With a registration, returns the next interface past its cursor and advances it, the same cursor
// LocateHandle uses. Protocol must be non-null even then, although the registration's protocol
// decides the search.
EFI_STATUS Firmware::LocateProtocol(const EFI_GUID *Protocol, VOID *Registration, VOID **Interface) {
  if (Protocol == nullptr || Interface == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *Interface = nullptr;
  if (Registration != nullptr) {
    for (const auto &R : AllRegistrations) {
      if (R.get() == Registration && !R->Dropped) {
        if (const InterfaceEntry *Next = NextAfter(R->Protocol, R->Cursor)) {
          R->Cursor = Next->Seq;
          *Interface = Next->Interface;
          return EFI_SUCCESS;
        }
        return EFI_NOT_FOUND;
      }
    }
    return EFI_NOT_FOUND;
  }
  // Cursor 0 lies before every installed entry, so this yields the oldest interface of the
  // protocol.
  if (const InterfaceEntry *First = NextAfter(*Protocol, 0)) {
    *Interface = First->Interface;
    return EFI_SUCCESS;
  }
  return EFI_NOT_FOUND;
}

}  // namespace sim
