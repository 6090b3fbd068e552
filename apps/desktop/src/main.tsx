import { createRoot } from 'react-dom/client';
import { App } from './App';
import './styles/fonts.css';
import './styles/app.css';

function mount() {
  const root = document.getElementById('root');
  if (root) createRoot(root).render(<App />);
}

if (document.readyState === 'interactive' || document.readyState === 'complete') mount();
else document.addEventListener('DOMContentLoaded', mount, { once: true });
