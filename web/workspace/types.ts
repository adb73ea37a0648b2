// The records the writing screen shares with its host, each kept in the file of its concept.
export type { CharacterProfile } from '../screenplay/castTypes';
export type { SyncMenuItem } from '../sync/screens/syncStatusText';
export type { HeaderStatus } from '../sync/screens/syncStatusText';
export type { Notice, NoticeAction } from '../document/notice';
export { MODE_LABELS, WRITER_MODES, type WriterMode } from './writerMode';
export type { AppMenu, CastNote, FilesMenu, MenuAction, MenuEntry, MenuHeading, MenuSeparator, MenuSubmenu, RecentMenuEntry, WriterMenu } from './menuTypes';
export type { AutosaveState, AutosaveStatus } from './autosaveStatus';
export type { LocationDetails } from './locationDetails';
export type { ExportPdfOptions, ReadOnlyState, WriterPaneProps, WriterPaneScript } from './paneProps';
