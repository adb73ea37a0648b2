import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { WriterMenu } from '../types';
import { MenuBar } from './MenuBar';

function fixture() {
  const save = vi.fn();
  const locked = vi.fn();
  const dark = vi.fn();
  const menus: WriterMenu[] = [
    {
      label: 'File',
      entries: [
        { label: 'Save', shortcut: 'Cmd/Ctrl+S', onClick: save },
        { kind: 'separator' },
        { label: 'Publish current draft…', onClick: locked, disabled: true, disabledReason: 'Sign in required' },
      ],
    },
    {
      label: 'View',
      entries: [
        { label: 'Fit width', checked: false, onClick: vi.fn() },
        {
          kind: 'submenu',
          label: 'Editor theme',
          detail: 'Quor Dark',
          entries: [{ kind: 'heading', label: 'Dark' }, { label: 'Quor Dark', checked: true, onClick: dark }],
        },
      ],
    },
    { label: 'Help', entries: [{ label: 'Show Log…', onClick: vi.fn() }] },
  ];
  const view = render(
    <div>
      <MenuBar menus={menus} />
      <p>Outside</p>
    </div>,
  );
  return { ...view, save, locked, dark };
}

const button = (name: string) => screen.getByRole('menuitem', { name });
const openMenu = () => screen.queryByRole('menu');
const press = (key: string) => fireEvent.keyDown(document.activeElement ?? document.body, { key });

describe('MenuBar', () => {
  afterEach(cleanup);

  it('draws the bar, the open menu and its rows', () => {
    fixture();
    expect(screen.getByRole('menubar', { name: 'Writer menu' })).toBeTruthy();
    expect(button('File').getAttribute('aria-haspopup')).toBe('menu');
    fireEvent.click(button('File'));
    expect(button('File').getAttribute('aria-expanded')).toBe('true');
    expect(openMenu()?.getAttribute('aria-label')).toBe('File');
    const publish = screen.getByRole('menuitem', { name: 'Publish current draft…. Sign in required' });
    expect(publish.getAttribute('aria-disabled')).toBe('true');
    expect(publish.textContent).toContain('Sign in required');
    expect(screen.getByRole('menuitem', { name: /Save/ }).textContent).toContain('Cmd/Ctrl+S');
    expect(screen.getByRole('separator')).toBeTruthy();
  });

  it('runs an enabled action after closing, and keeps the menu open on a disabled one', () => {
    const { save, locked } = fixture();
    fireEvent.click(button('File'));
    fireEvent.click(screen.getByRole('menuitem', { name: /Publish/ }));
    expect(locked).not.toHaveBeenCalled();
    expect(openMenu()).not.toBeNull();
    fireEvent.click(screen.getByRole('menuitem', { name: /Save/ }));
    expect(save).toHaveBeenCalledTimes(1);
    expect(openMenu()).toBeNull();
  });

  it('toggles with its button, follows the pointer to another menu and closes on a press outside', () => {
    fixture();
    fireEvent.click(button('File'));
    fireEvent.click(button('File'));
    expect(openMenu()).toBeNull();
    fireEvent.pointerEnter(button('View'));
    expect(openMenu()).toBeNull();
    fireEvent.click(button('File'));
    fireEvent.pointerEnter(button('View'));
    expect(openMenu()?.getAttribute('aria-label')).toBe('View');
    fireEvent.pointerDown(screen.getByRole('menuitemradio', { name: /Fit width/ }));
    expect(openMenu()).not.toBeNull();
    fireEvent.pointerDown(screen.getByText('Outside'));
    expect(openMenu()).toBeNull();
  });

  it('expands a submenu in place, one level, and collapses it when another menu opens', () => {
    const { dark } = fixture();
    fireEvent.click(button('View'));
    const theme = screen.getByRole('menuitem', { name: /Editor theme/ });
    expect(theme.getAttribute('aria-expanded')).toBe('false');
    expect(theme.textContent).toContain('Quor Dark');
    expect(theme.textContent).toContain('▸');
    fireEvent.click(theme);
    expect(theme.getAttribute('aria-expanded')).toBe('true');
    expect(theme.textContent).toContain('▾');
    const choice = screen.getByRole('menuitemradio', { name: /Quor Dark/ });
    expect(choice.getAttribute('aria-checked')).toBe('true');
    expect(screen.getByText('Dark').getAttribute('aria-hidden')).toBe('true');
    fireEvent.click(button('File'));
    fireEvent.click(button('View'));
    expect(screen.getByRole('menuitem', { name: /Editor theme/ }).getAttribute('aria-expanded')).toBe('false');
    fireEvent.click(screen.getByRole('menuitem', { name: /Editor theme/ }));
    fireEvent.click(screen.getByRole('menuitemradio', { name: /Quor Dark/ }));
    expect(dark).toHaveBeenCalledTimes(1);
  });

  it('walks the menus with the arrow keys, wrapping, and returns to the button on Escape', () => {
    fixture();
    act(() => button('File').focus());

    // Down on a closed menu's button opens it with the first row focused.
    press('ArrowDown');
    expect(openMenu()?.getAttribute('aria-label')).toBe('File');
    expect(document.activeElement?.textContent).toContain('Save');
    // Up from the first row goes round to the last; disabled rows are still reachable.
    press('ArrowUp');
    expect(document.activeElement?.textContent).toContain('Publish');
    press('ArrowDown');
    expect(document.activeElement?.textContent).toContain('Save');
    press('End');
    expect(document.activeElement?.textContent).toContain('Publish');
    press('Home');
    expect(document.activeElement?.textContent).toContain('Save');

    // Left from the first menu opens the last one and focuses its button.
    press('ArrowLeft');
    expect(openMenu()?.getAttribute('aria-label')).toBe('Help');
    expect(document.activeElement).toBe(button('Help'));
    press('ArrowRight');
    expect(openMenu()?.getAttribute('aria-label')).toBe('File');
    expect(document.activeElement).toBe(button('File'));
    // Up with no row focused takes the last row.
    press('ArrowUp');
    expect(document.activeElement?.textContent).toContain('Publish');

    press('Escape');
    expect(openMenu()).toBeNull();
    expect(document.activeElement).toBe(button('File'));

    // With no menu open, Left and Right move between the buttons, wrapping.
    press('ArrowLeft');
    expect(document.activeElement).toBe(button('Help'));
    press('ArrowRight');
    expect(document.activeElement).toBe(button('File'));
    expect(openMenu()).toBeNull();
  });

  it('prevents the default of the keys it handles, Escape always, and lets other keys through', () => {
    fixture();
    act(() => button('View').focus());
    const escape = fireEvent.keyDown(button('View'), { key: 'Escape' });
    expect(escape).toBe(false);
    const up = fireEvent.keyDown(button('View'), { key: 'ArrowUp' });
    expect(up).toBe(true);
    const letter = fireEvent.keyDown(button('View'), { key: 'a' });
    expect(letter).toBe(true);
    expect(fireEvent.keyDown(button('View'), { key: 'ArrowDown' })).toBe(false);
  });
});
