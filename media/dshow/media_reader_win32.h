// The "Media Reader": our DirectShow sink filter with one input pin ("Input") that accepts the media
// types it is given and hands each sample over to the reading thread (media/dshow/handover.h), and the
// private interface through which the readers drive it.
#pragma once

#define STRSAFE_NO_DEPRECATE
#include <dshow.h>

#include "media/dshow/handover.h"

// {FC538FE9-A8CF-4AA1-A187-E1EE25F85F02}
extern const CLSID CLSID_VexilMediaReader;
// {924B9211-1D68-499C-B38F-41A87A5A18C7}
extern const IID IID_IVexilMediaReader;

// The private interface, in slot order after IUnknown's three. Called by the reading thread.
struct IVexilMediaReader : public IUnknown {
  // Adds a media type to the accepted list (major type, subtype and format type are what count).
  virtual HRESULT STDMETHODCALLTYPE AddAcceptedType(const AM_MEDIA_TYPE* type) = 0;
  // Asks the connected upstream pin for an interface; VFW_E_NOT_CONNECTED when there is none.
  virtual HRESULT STDMETHODCALLTYPE PassUpstream(REFIID iid, void** out) = 0;
  // Gives back the sample taken last and waits for the next one (see DsHandover::next): S_OK with a
  // sample, S_FALSE at the end of the stream, VFW_E_WRONG_STATE while stopped, E_ABORT when poll gave up.
  virtual HRESULT STDMETHODCALLTYPE GetNextSample(DsSample* sample, bool (*poll)(void*), void* context) = 0;
  // The current segment's start and stop (100 ns units).
  virtual HRESULT STDMETHODCALLTYPE GetSegment(REFERENCE_TIME* start, REFERENCE_TIME* stop) = 0;
  // Discard mode on or off (see DsHandover::set_discard).
  virtual HRESULT STDMETHODCALLTYPE SetDiscard(BOOL on) = 0;
};

// Makes a Media Reader with a reference for the caller; E_OUTOFMEMORY when it cannot be made.
HRESULT ds_create_media_reader(IBaseFilter** filter);

// AM_MEDIA_TYPE helpers: a deep copy (false when memory runs out) and the release of what a type owns.
bool ds_copy_media_type(AM_MEDIA_TYPE* to, const AM_MEDIA_TYPE* from);
void ds_free_media_type(AM_MEDIA_TYPE* type);
