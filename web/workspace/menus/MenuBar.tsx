// The in-window menu bar: one drop-down per menu, submenus that expand in place, and the arrow
// keys of a desktop menu bar.
import { Fragment, useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import type { MenuAction, MenuEntry, WriterMenu } from '../types';

export interface MenuBarProps {
  menus: WriterMenu[];
}

/** Where the focus goes once the open menu has been drawn. */
type FocusRequest = { kind: 'first' | 'last' } | { kind: 'button'; index: number } | null;

const ITEM_SELECTOR = '[data-menu-item]';

function isAction(entry: MenuEntry): entry is MenuAction {
  return entry.kind === undefined || entry.kind === 'action';
}

function wrap(index: number, count: number): number {
  return ((index % count) + count) % count;
}

export function MenuBar({ menus }: MenuBarProps) {
  const [openIndex, setOpenIndex] = useState<number | null>(null);
  const [expanded, setExpanded] = useState<string | null>(null);
  const [focusRequest, setFocusRequest] = useState<FocusRequest>(null);
  const barRef = useRef<HTMLDivElement>(null);
  const buttonRefs = useRef<Array<HTMLButtonElement | null>>([]);
  const menuRef = useRef<HTMLDivElement>(null);

  const open = openIndex !== null && openIndex < menus.length ? openIndex : null;

  const openMenu = (index: number | null) => {
    setOpenIndex(index);
    setExpanded(null);
  };

  useLayoutEffect(() => {
    if (!focusRequest) return;
    setFocusRequest(null);
    if (focusRequest.kind === 'button') {
      buttonRefs.current[focusRequest.index]?.focus();
      return;
    }
    const items = menuItems();
    (focusRequest.kind === 'first' ? items[0] : items[items.length - 1])?.focus();
  });

  // A press anywhere outside the bar closes the open menu.
  useEffect(() => {
    if (open === null) return undefined;
    const onPointerDown = (event: Event) => {
      const target = event.target;
      if (target instanceof Node && barRef.current?.contains(target)) return;
      openMenu(null);
    };
    document.addEventListener('pointerdown', onPointerDown, true);
    return () => document.removeEventListener('pointerdown', onPointerDown, true);
  }, [open]);

  function menuItems(): HTMLElement[] {
    return Array.from(menuRef.current?.querySelectorAll<HTMLElement>(ITEM_SELECTOR) ?? []);
  }

  function focusedButton(): number {
    const active = document.activeElement;
    return buttonRefs.current.findIndex((button) => button !== null && button === active);
  }

  function moveAmongItems(step: 1 | -1): void {
    const items = menuItems();
    if (items.length === 0) return;
    const current = items.indexOf(document.activeElement as HTMLElement);
    const next = current < 0 ? (step > 0 ? 0 : items.length - 1) : wrap(current + step, items.length);
    items[next].focus();
  }

  function onKeyDown(event: KeyboardEvent<HTMLDivElement>): void {
    const count = menus.length;
    if (count === 0) return;
    const acted = () => event.preventDefault();
    switch (event.key) {
      case 'Escape':
        acted();
        if (open !== null) {
          openMenu(null);
          setFocusRequest({ kind: 'button', index: open });
        }
        return;
      case 'ArrowDown':
        if (open !== null) {
          acted();
          moveAmongItems(1);
        } else if (focusedButton() >= 0) {
          acted();
          openMenu(focusedButton());
          setFocusRequest({ kind: 'first' });
        }
        return;
      case 'ArrowUp':
        if (open !== null) {
          acted();
          moveAmongItems(-1);
        }
        return;
      case 'ArrowRight':
      case 'ArrowLeft': {
        const step = event.key === 'ArrowRight' ? 1 : -1;
        if (open !== null) {
          acted();
          const next = wrap(open + step, count);
          openMenu(next);
          setFocusRequest({ kind: 'button', index: next });
        } else if (focusedButton() >= 0) {
          acted();
          buttonRefs.current[wrap(focusedButton() + step, count)]?.focus();
        }
        return;
      }
      case 'Home':
      case 'End':
        if (open !== null) {
          acted();
          const items = menuItems();
          (event.key === 'Home' ? items[0] : items[items.length - 1])?.focus();
        }
        return;
      default:
        return;
    }
  }

  function runAction(entry: MenuAction): void {
    if (entry.disabled) return;
    openMenu(null);
    entry.onClick();
  }

  function actionRow(entry: MenuAction, key: string, nested: boolean): ReactNode {
    const checkable = entry.checked !== undefined;
    const accessibleName = entry.disabledReason ? `${entry.label}. ${entry.disabledReason}` : undefined;
    return (
      <button
        key={key}
        type="button"
        role={checkable ? 'menuitemradio' : 'menuitem'}
        aria-checked={checkable ? entry.checked : undefined}
        aria-disabled={entry.disabled ? true : undefined}
        aria-label={accessibleName}
        tabIndex={-1}
        data-menu-item=""
        className={`writer-menu__row${nested ? ' writer-menu__row--nested' : ''}${
          entry.disabled ? ' writer-menu__row--disabled' : ''
        }`}
        onClick={() => runAction(entry)}
      >
        <span className="writer-menu__check" aria-hidden="true" data-checked={entry.checked ? '' : undefined}>
          ✓
        </span>
        <span className="writer-menu__label">{entry.label}</span>
        {entry.shortcut ? (
          <span className="writer-menu__aside">{entry.shortcut}</span>
        ) : entry.disabledReason ? (
          <span className="writer-menu__aside">{entry.disabledReason}</span>
        ) : null}
      </button>
    );
  }

  function rows(entries: MenuEntry[], prefix: string, nested: boolean): ReactNode[] {
    return entries.map((entry, index) => {
      const key = `${prefix}${index}`;
      if (isAction(entry)) return actionRow(entry, key, nested);
      if (entry.kind === 'separator') return <div key={key} role="separator" className="writer-menu__separator" />;
      if (entry.kind === 'heading') {
        return (
          <div
            key={key}
            aria-hidden="true"
            className={`writer-menu__heading${nested ? ' writer-menu__heading--nested' : ''}`}
          >
            {entry.label}
          </div>
        );
      }
      // Submenus go one level deep only.
      if (nested) return null;
      const isExpanded = expanded === key;
      return (
        <Fragment key={key}>
          <button
            type="button"
            role="menuitem"
            aria-expanded={isExpanded}
            tabIndex={-1}
            data-menu-item=""
            className="writer-menu__row writer-menu__row--submenu"
            onClick={() => setExpanded(isExpanded ? null : key)}
          >
            <span className="writer-menu__check" aria-hidden="true" />
            <span className="writer-menu__label">{entry.label}</span>
            {entry.detail ? <span className="writer-menu__aside">{entry.detail}</span> : null}
            <span className="writer-menu__caret" aria-hidden="true">
              {isExpanded ? '▾' : '▸'}
            </span>
          </button>
          {isExpanded ? rows(entry.entries, `${key}.`, true) : null}
        </Fragment>
      );
    });
  }

  return (
    <div ref={barRef} role="menubar" aria-label="Writer menu" className="writer-menubar" onKeyDown={onKeyDown}>
      {menus.map((menu, index) => (
        <div key={menu.label} className="writer-menubar__slot">
          <button
            ref={(element) => {
              buttonRefs.current[index] = element;
            }}
            type="button"
            role="menuitem"
            aria-haspopup="menu"
            aria-expanded={open === index}
            className="writer-menubar__button"
            onClick={() => openMenu(open === index ? null : index)}
            onPointerEnter={() => {
              if (open !== null && open !== index) openMenu(index);
            }}
          >
            {menu.label}
          </button>
          {open === index ? (
            <div ref={menuRef} role="menu" aria-label={menu.label} className="writer-menu">
              {rows(menu.entries, '', false)}
            </div>
          ) : null}
        </div>
      ))}
    </div>
  );
}
