// The shared styles come first so that each component's own rules override them.
import './styles/tokens.css'
import './styles/base.css'
import { StrictMode } from 'react'
import { createRoot } from 'react-dom/client'
import { AccountProvider } from './account/AccountProvider'
import { Root } from './root/Root'

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <AccountProvider>
      <Root />
    </AccountProvider>
  </StrictMode>,
)
