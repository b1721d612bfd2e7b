// Every wait and period of the console engine, in one place.

// The run loop's wait when no PDF is ready: files still settling, a watched folder (a folder event
// wakes it early) and a folder that is not watched.
export const SETTLING_WAIT_MS = 1000;
export const WATCHED_WAIT_MS = 30000;
export const UNWATCHED_WAIT_MS = 2000;
// How long reading waits for the duplicate check before it files the copy unchecked.
export const DUPLICATE_CHECK_LIMIT_MS = 5000;

// The folder poll, and every how many ticks it looks at everything, watched or not.
export const POLL_MS = 2000;
export const FULL_TICK_EVERY = 15;

// "completed" only grows: it is listed again at most this often unless an upload just ended.
export const COMPLETED_RELIST_MS = 10000;

// The upload queue is drained this often while online; the uploaded count, groups and list are
// fetched again this long after the last upload that ended.
export const DRAIN_EVERY_MS = 30000;
export const UPLOADED_REFRESH_DELAY_MS = 1500;

// An upload's percent while it goes on is laid over its copy at most this often: the status is
// what the console shows, and a report per transferred chunk would draw the page again for each.
export const PROGRESS_SHOWN_MS = 500;
